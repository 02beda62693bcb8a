/*
 * Acts on whatever the round progress wakes the main thread for, one wake at a time, until one
 * ends the run. Reaching the goal or a stop gives status 0; a stall gives 1 when a timeout was set
 * and otherwise lets the loop go on waiting. The other functions word the log lines from the wake,
 * the session's figures and the configuration now running.
 */
#include "runner/run/run_watch.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <signal.h>

#include "runner/run/line_output.h"

namespace qiraoid {

namespace {

std::string Seconds(double seconds) {
  char text[32];
  // %g drops trailing zeros: 30 gives "30 s" and 2.5 gives "2.5 s".
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

// Names the device's last failing cause when it told one.
std::string SilenceMessage(const RoundProgress::Wake& wake, double limit, const std::optional<std::string>& cause) {
  std::string message = "completed no round within " + Seconds(limit);
  if (wake.rounds > 0) message += " after its round " + std::to_string(wake.rounds);
  if (cause) return message + ": failing: " + *cause;
  // With no round at all the agent may never have been reached; after seven rounds the line would
  // read "completed no round within 30 s after its round 7: its agent stopped answering or the
  // device stalled".
  if (wake.rounds == 0) return message + ": its agent is unreachable or does not answer";
  return message + ": its agent stopped answering or the device stalled";
}

std::string AgentOf(const std::vector<DeviceConfig>& configs, uint32_t device) {
  for (const DeviceConfig& config : configs) {
    if (config.id == device) return config.agent;
  }
  return "";
}

// The cause the device's last line gave while its agent is failing, from the plug-in's figures.
std::optional<std::string> FailingCause(const HostSession& session, uint32_t device) {
  const std::optional<DriverFigures> figures = session.FiguresOf(device);
  if (!figures || figures->agent != AgentState::kFailing) return std::nullopt;
  return figures->cause;
}

// "answering again: round 8, after 2 min 30 s without one".
std::string AnsweringMessage(const RoundProgress::Wake& wake) {
  const double silence = std::chrono::duration<double>(wake.silence).count();
  // The count includes the round just completed, so 1 means there was none before it.
  if (wake.rounds == 1) return "completed its first round, after " + SpokenDuration(silence);
  return "answering again: round " + std::to_string(wake.rounds) + ", after " + SpokenDuration(silence) +
         " without one";
}

std::string SecondsField(RoundProgress::Clock::duration duration) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double>(duration).count());
  return text;
}

}  // namespace

// A timeout takes the place of the silence limit: a timeout of 10 beside a silence limit of 30
// gives a fatal limit of 10.
RunWatch::RunWatch(std::optional<double> timeout_seconds, double silent_after_seconds)
    : fatal_(timeout_seconds.has_value()), limit_(timeout_seconds.value_or(silent_after_seconds)) {}

std::chrono::steady_clock::duration RunWatch::limit() const {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(limit_));
}

int RunWatch::AwaitEnd(RoundProgress& progress, HostSession& session, RunReload& reload) const {
  for (;;) {
    const RoundProgress::Wake wake = progress.Wait();
    switch (wake.outcome) {
      case RoundProgress::Outcome::kGoalReached: return 0;
      case RoundProgress::Outcome::kStopped:
        Log(LogLevel::kInfo, std::string("stopping on ") + (wake.signal == SIGINT ? "SIGINT" : "SIGTERM"));
        return 0;
      case RoundProgress::Outcome::kReload:
        ReopenPluginLog();  // after logrotate moved it
        // Runs on this thread, so further wakes are taken up once the reload is over.
        reload.Reload(session);
        break;
      case RoundProgress::Outcome::kStalled:
        LogDevice(fatal_ ? LogLevel::kError : LogLevel::kWarn, wake.device,
                  SilenceMessage(wake, limit_, FailingCause(session, wake.device)) +
                      (fatal_ ? "; giving up" : "; still waiting"),
                  {{"agent", AgentOf(reload.running(), wake.device)}});
        // The stall is logged first, so that exit status 1 has its reason in the log.
        if (fatal_) return 1;
        break;
      case RoundProgress::Outcome::kAnswering:
        LogDevice(
            LogLevel::kInfo, wake.device, AnsweringMessage(wake),
            {{"agent", AgentOf(reload.running(), wake.device)}, {"silent_seconds", SecondsField(wake.silence), true}});
        break;
    }
  }
}

}  // namespace qiraoid
