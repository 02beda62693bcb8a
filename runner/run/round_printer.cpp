/*
 * Prints a line for each round and alarm change that the progress still counts. OnPublished counts
 * the round, turns away a record of the wrong size, then decodes the rest, keeps the record's time
 * and prints; OnAlarm looks that time up again. The mutex covers the two maps and is released
 * before a line goes to the output.
 */
#include "runner/run/round_printer.h"

#include "runner/run/line_output.h"

namespace qiraoid {

void RoundPrinter::OnPublished(ZRMVDevice& device, const std::string& record) {
  const uint32_t id = device.DataId();
  // Counting comes before the size check, so a misshapen record still moves the device towards its
  // goal and puts off its stall.
  const int round = progress_.CountRound(id);
  if (round == 0) return;
  if (record.size() != kRecordBytes) {
    const MutexLock guard(&times_mutex_);
    if (misshapen_[id]++ == 0) {
      LogDevice(LogLevel::kError, id,
                "published a record of " + std::to_string(record.size()) + " bytes, not " +
                    std::to_string(kRecordBytes) + "; round " + std::to_string(round) +
                    " not printed, nor any until one of " + std::to_string(kRecordBytes) + " bytes");
    }
    return;
  }
  {
    const MutexLock guard(&times_mutex_);
    const auto misshapen = misshapen_.find(id);
    if (misshapen != misshapen_.end()) {
      LogDevice(LogLevel::kInfo, id,
                "published a record of " + std::to_string(kRecordBytes) + " bytes again, after " +
                    std::to_string(misshapen->second) + " rounds not printed");
      misshapen_.erase(misshapen);
    }
  }
  // Read from inside the round, the last pass is the one that made it.
  const std::optional<DriverFigures> figures =
      format_ == LineFormat::kJson && driver_ != nullptr ? driver_->Figures(device) : std::nullopt;
  // Both pointers lead into figures, which has to live until RoundLine returns.
  const PassFigures* pass = figures && figures->passes > 0 ? &figures->last_pass : nullptr;
  const NotificationFigures* notifications =
      figures && figures->notifications.listening ? &figures->notifications : nullptr;
  const DecodedRecord decoded = DecodeRecord(record);
  {
    const MutexLock guard(&times_mutex_);
    round_times_[id] = decoded.time;
  }
  out_.Write(RoundLine(format_, id, round, decoded, pass, notifications));
}

void RoundPrinter::OnAlarm(ZRMVDevice& device, const standin::AlarmTransition& alarm) {
  const uint32_t id = device.DataId();
  if (!progress_.Counting(id)) return;
  ttime round_time{};
  {
    const MutexLock guard(&times_mutex_);
    // After a misshapen record this is still the time of the last one printed; with none yet, the
    // lookup inserts a value-initialised time.
    round_time = round_times_[id];
  }
  out_.Write(AlarmLine(format_, id, alarm, round_time));
}

}  // namespace qiraoid
