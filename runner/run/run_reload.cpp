/*
 * Requests queue their replies under a lock and wake the main thread through the round progress.
 * That thread takes the queue, reads the files into fresh locals and, when none has a problem,
 * carries out the difference between the running configuration and the wanted one. A device step
 * that throws a runner error does not stop the later ones; the first cause is kept. The outcome
 * then reaches the page, the log and the waiting replies.
 */
#include "runner/run/run_reload.h"

#include <chrono>
#include <utility>

#include "exporter/web_config.h"
#include "runner/base/runner_error.h"
#include "runner/run/column_map_problems.h"
#include "runner/run/config_problems.h"
#include "runner/run/reload_event_line.h"

namespace qiraoid {

namespace {

// One line for every problem: the first names its file and what is wrong.
std::string FirstOf(const std::vector<std::string>& problems) {
  // The list must not be empty, or front() would have nothing to give. Three problems end in "(and
  // 2 more)".
  if (problems.size() == 1) return problems.front();
  return problems.front() + " (and " + std::to_string(problems.size() - 1) + " more)";
}

}  // namespace

RunReload::RunReload(Files files, std::vector<DeviceConfig> running, Parts parts)
    : files_(std::move(files)), running_(std::move(running)), parts_(parts) {}

void RunReload::Ask(Action::Reply reply) {
  {
    MutexLock guard(&mutex_);
    waiting_.push_back(std::move(reply));
  }
  // Comes after the reply is queued; the other way round, the reload could run before the reply
  // was there and leave it waiting.
  parts_.progress.RequestReload();
}

void RunReload::Reload(HostSession& session) {
  std::vector<Action::Reply> replies;
  {
    MutexLock guard(&mutex_);
    // Takes the whole queue at once; a reply queued from here on waits for the next reload, since
    // this one may already have read the files.
    replies.swap(waiting_);
  }
  Tell(ReadAndApply(session), replies);
}

RunReload::Outcome RunReload::ReadAndApply(HostSession& session) {
  std::vector<DeviceConfig> wanted;
  ColumnMap columns;
  WebGuard guard;
  std::vector<std::string> problems = ReadAcceptedConfig(files_.config, AgentUse::kRequired, &wanted);
  for (std::string& problem : ReadAcceptedColumnMap(files_.column_map, &columns))
    problems.push_back(std::move(problem));
  const std::string web = "web configuration " + files_.web_config + ": ";
  if (!files_.web_config.empty()) {
    for (const std::string& problem : ReadWebConfig(files_.web_config, "zrmhost", &guard, Diagnose)) {
      problems.push_back(web + problem);
    }
  }
  // Nothing has been touched yet, so a refusal leaves the session and the running configuration
  // alone; the absent changes mark it for Tell.
  if (!problems.empty()) return {std::nullopt, FirstOf(problems)};
  const ConfigChanges changes = CompareConfigs(running_, wanted);
  const std::string cause = Apply(session, changes);
  // Records what really runs: if device 3 of 1, 2 and 3 could not be started, 1 and 2 are kept
  // here, and the next reload compares against those.
  running_.clear();
  for (DeviceConfig& config : wanted) {
    if (session.Has(config.id)) running_.push_back(std::move(config));
  }
  if (parts_.metrics != nullptr) {
    const std::string warning = WebGuardWarning(guard);
    if (!files_.web_config.empty() && !warning.empty()) Diagnose(web + warning);
    parts_.metrics->Arrange(running_);
    parts_.metrics->Rewire(std::move(columns), std::move(guard));
  }
  return {changes, cause};
}

// Deleted first, so that a device made anew may take back what its old self held (a listening
// address, say).
std::string RunReload::Apply(HostSession& session, const ConfigChanges& changes) {
  std::string cause;
  auto attempt = [&cause](auto step) {
    try {
      step();
    } catch (const RunnerError& error) {
      if (cause.empty()) cause = error.what();
    }
  };
  for (const uint32_t id : changes.removed) Delete(session, id);
  // All renewed devices go before the first one starts, so two that swap addresses do not meet
  // each other's old self.
  for (const DeviceConfig& config : changes.renewed) Delete(session, config.id, Page::kKept);
  for (const DeviceConfig& config : changes.renewed) attempt([&] { Start(session, config, Page::kKept); });
  for (const DeviceConfig& config : changes.reset) {
    attempt([&] {
      session.Reset(config);
      if (parts_.metrics != nullptr) parts_.metrics->GivenSettings(config);
    });
  }
  for (const DeviceConfig& config : changes.added) attempt([&] { Start(session, config); });
  return cause;
}

void RunReload::Start(HostSession& session, const DeviceConfig& config, Page page) {
  if (parts_.metrics != nullptr) {
    if (page == Page::kKept) {
      parts_.metrics->Renewing(config);
    } else {
      parts_.metrics->Adding(config);
    }
  }
  try {
    if (parts_.history != nullptr) parts_.history->Prepare(config.id);
    parts_.progress.Track(config.id);
    session.Add(config);
  } catch (const RunnerError&) {
    // The page goes too, even one kept for a renewed device, since no device is left behind it.
    Delete(session, config.id);
    throw;
  }
}

void RunReload::Delete(HostSession& session, uint32_t id, Page page) {
  session.Remove(id);
  parts_.progress.Forget(id);
  if (parts_.metrics != nullptr && page == Page::kGone) parts_.metrics->Removed(id);
}

void RunReload::Tell(const Outcome& outcome, const std::vector<Action::Reply>& replies) const {
  std::string line;
  if (!outcome.changes) {
    line = "reload of " + files_.config + " refused, the devices run on as they were: " + outcome.cause;
  } else {
    line = "reloaded " + files_.config + ": " + ChangesSummary(*outcome.changes);
    if (!outcome.cause.empty()) line += "; but " + outcome.cause;
  }
  // The page first: whoever reads the line may look at the page next.
  const bool successful = outcome.cause.empty();
  if (parts_.metrics != nullptr) parts_.metrics->TellReload(successful);
  Log(!outcome.changes ? LogLevel::kError : successful ? LogLevel::kInfo : LogLevel::kWarn, line);
  if (files_.json) {
    parts_.out.Write(ReloadEventLine(files_.config, outcome.changes, outcome.cause, std::chrono::system_clock::now()));
  }
  // A reload applied in part answers 500 as well, though the changes it made stand.
  for (const Action::Reply& reply : replies) reply(successful ? 200 : 500, line + "\n");
}

}  // namespace qiraoid
