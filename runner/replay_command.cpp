/*
 * Replays recorded histories through the plug-in: each configured device is fed its own file,
 * record by record, while a RoundPrinter handed to the session writes to the real standard output.
 * Devices take their turns in configuration order, and a signal ends the replay early.
 */
#include <optional>
#include <vector>

#include "runner/commands.h"
#include "runner/history/history_file.h"
#include "runner/plugin_host/host_session.h"
#include "runner/run/config_problems.h"
#include "runner/run/line_output.h"
#include "runner/run/round_printer.h"
#include "runner/run/run_signals.h"

namespace qiraoid {

namespace {

std::vector<HistoryFile> OpenHistories(const std::string& directory, const std::vector<DeviceConfig>& configs) {
  std::vector<HistoryFile> files;
  for (const auto& config : configs) {
    // Kept in the order of configs, since ReplayHistory pairs files and devices by index.
    files.push_back(HistoryFile::Open(directory + "/" + HistoryFileName(config.id)));
  }
  return files;
}

// Hands the device each whole record in turn; false when the device refused one.
bool Feed(ZRMSocketDevice& device, uint32_t id, HistoryFile& file, const RoundProgress& progress) {
  bool all_taken = true;
  std::string record;
  while (!progress.StopRequested() && file.Next(record)) {
    // A result of 0 counts as a refusal; the records after it are still fed.
    if (device.LoadFromCache(record) == 0) {
      LogDevice(LogLevel::kError, id, "refused a record of " + file.path());
      all_taken = false;
    }
  }
  return all_taken;
}

}  // namespace

int ReplayHistory(const Options& options) {
  const std::optional<std::vector<DeviceConfig>> accepted = LoadAcceptedConfig(options.config, AgentUse::kDropped);
  if (!accepted) return 1;
  const std::vector<DeviceConfig>& configs = *accepted;
  std::vector<HistoryFile> files = OpenHistories(options.history, configs);

  // Done before the session starts, so the plug-in's lines on fd 1 stay out of the printed rounds.
  LineOutput out(DivertStdout(options.plugin_log));
  RoundProgress progress(DeviceIds(configs), std::nullopt, std::nullopt);
  RoundPrinter printer(out, progress, options.json ? LineFormat::kJson : LineFormat::kText);
  RunSignals signals([&progress](int signal) { progress.RequestStop(signal); });
  standin::SetJournalKept(false);

  // Declared last and so destroyed first, while the printer it refers to still exists.
  HostSession session(options.plugin, configs, printer);
  int status = 0;
  for (std::size_t index = 0; index < configs.size(); ++index) {
    // A refusal makes the exit status 1 but the remaining devices still get their turn. A torn
    // tail is only warned of.
    if (!Feed(session.device(configs[index].id), configs[index].id, files[index], progress)) status = 1;
    if (files[index].torn_bytes() != 0) LogDevice(LogLevel::kWarn, configs[index].id, files[index].TornTailMessage());
  }
  if (progress.StopRequested()) Log(LogLevel::kWarn, "replay stopped by a signal before its end");
  signals.Release();
  session.Stop();
  return status;
}

}  // namespace qiraoid
