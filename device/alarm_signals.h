// The cabinet's alarm signals, in reporting order: signal n is row n-1. A signal is active when
// its column of the record is non-zero.
#pragma once

#include <array>
#include <string>

namespace qiraoid {

struct AlarmSignal {
  int column;  // column of the cabinet's table, 1-based
  const char* name;  // UTF-8 name handed to the host
};

constexpr int kAlarmSignalCount = 312;
extern const std::array<AlarmSignal, kAlarmSignalCount> kAlarmSignals;

// Writes signal `number`'s identifier into `id`: "12083017", the number in at least three digits,
// "0". At most 14 characters, which a string holds in its own storage: writing one into an
// existing string allocates nothing.
void WriteAlarmSignalId(unsigned short number, std::string& id);

}  // namespace qiraoid
