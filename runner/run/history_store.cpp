/*
 * Appends each stored record to its device's file and logs failures as changes of state, not
 * record by record. Store hands the result of AppendRecord to Tell, which keeps an entry in
 * failing_ for a device from its first failed record until one is stored again.
 */
#include "runner/run/history_store.h"

#include "runner/history/history_append.h"
#include "runner/history/history_file.h"
#include "runner/run/line_output.h"

namespace qiraoid {

HistoryStore::HistoryStore(std::string directory, const std::vector<DeviceConfig>& configs)
    : directory_(std::move(directory)) {
  // The files come before the registration: if Prepare throws, the destructor does not run, and a
  // keeper set earlier would be left pointing at a dead object.
  for (const auto& config : configs) Prepare(config.id);
  standin::SetHistoryKeeper(this);
}

void HistoryStore::Prepare(uint32_t device_id) {
  if (const std::optional<std::string> cut = CutTornTail(PathOf(device_id)))
    LogDevice(LogLevel::kWarn, device_id, *cut);
}

HistoryStore::~HistoryStore() { standin::SetHistoryKeeper(nullptr); }

void HistoryStore::Store(uint32_t device_id, const std::string& record) {
  Tell(device_id, AppendRecord(PathOf(device_id), record));
}

std::string HistoryStore::PathOf(uint32_t device_id) const { return directory_ + "/" + HistoryFileName(device_id); }

void HistoryStore::Tell(uint32_t device_id, const std::optional<std::string>& cause) {
  MutexLock guard(&mutex_);
  const auto last = failing_.find(device_id);
  if (!cause) {
    if (last == failing_.end()) return;
    const double failed = std::chrono::duration<double>(std::chrono::steady_clock::now() - last->second.since).count();
    failing_.erase(last);
    LogDevice(LogLevel::kInfo, device_id,
              "storing its records in " + PathOf(device_id) + " again, after " + SpokenDuration(failed));
    return;
  }
  if (last != failing_.end() && last->second.cause == *cause) return;
  // A new cause keeps the time of the first failure: failing at 10 s, failing otherwise at 20 s
  // and storing again at 30 s is told as 20 seconds.
  const auto since = last != failing_.end() ? last->second.since : std::chrono::steady_clock::now();
  failing_[device_id] = {*cause, since};
  LogDevice(LogLevel::kError, device_id,
            "cannot store a record in " + PathOf(device_id) + ": " + *cause +
                "; the file keeps its whole records, and each round tries again");
}

}  // namespace qiraoid
