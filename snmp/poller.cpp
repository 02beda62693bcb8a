/*
 * Keeps a poller's access settings and session template in step under one lock, and drives its
 * passes. Run alternates a pass with a pause until the stop is raised, and Pass times WalkOnce and
 * records its figures. During a pass, RestFromBulk, ShrinkBulk and Tell turn changes in bulk size
 * and agent health into log lines and figures.
 */
#include "poller.h"

#include "net_snmp_library.h"

namespace qiraoid {

Poller::Poller(PollClock& clock, SessionOpener& opener) : clock_(clock), opener_(opener) {
  EnsureNetSnmpReady();
  UseAccess(std::make_shared<const AccessSettings>());
}

void Poller::UseAccess(std::shared_ptr<const AccessSettings> access) {
  MutexLock guard(&access_mutex_);
  access_ = std::move(access);
  ++access_changes_;
  // Clears pointers into the replaced settings; with null settings the template stays at the
  // library's defaults.
  snmp_sess_init(&session_);
  if (access_) ApplyAccess(*access_, &session_);
}

bool Poller::has_access() const {
  MutexLock guard(&access_mutex_);
  return access_ != nullptr;
}

netsnmp_session Poller::TEST_SessionTemplate() const {
  MutexLock guard(&access_mutex_);
  return session_;
}

void Poller::Run(const std::function<void()>& pass) {
  while (!stop_.raised()) {
    pass();
    // The result can be ignored, since the loop condition reads the stop again.
    clock_.Pause(kPauseAfterPass, stop_);
  }
}

Poller::Walked Poller::Pass(const PassAim& aim, PollTarget& target) {
  const auto began = clock_.Now();
  figures_.BeginPass();
  const Walked walked = WalkOnce(aim, target);
  // Without an aimed agent or usable settings there was no walk, so no duration or bulk size is
  // recorded.
  if (walked == Walked::kNotTried) return walked;
  figures_.SetBulkRepetitions(bulk_size_.Current(clock_.Now()));
  figures_.EndPass(clock_.Now() - began);
  return walked;
}

void Poller::RestFromBulk(PollTarget& target, const std::string& who, const char* cause) {
  figures_.CountBulkGiveUp();
  // Refused begins the rest as well as giving its length, so this call is needed even if the
  // wording changes.
  target.Log(who + ": falls back from the bulk shape to one binding per request for " +
             HowLong(bulk_size_.Refused(clock_.Now())) + ": " + cause);
}

void Poller::ShrinkBulk(PollTarget& target, const std::string& who, long from, long to) {
  if (const std::optional<std::string> line = bulk_size_.Shrank(from, to)) target.Log(who + ": " + *line);
}

// The figures follow the agent's state after every pass and exchange that tells it; the watcher
// hears of the changes that are logged.
void Poller::Tell(const PassAim& aim, PollTarget& target, const std::optional<std::string>& line) {
  figures_.SetAgent(health_.cause());
  if (!line) return;
  target.Log(*line);
  AgentChange change;
  change.device = aim.device;
  change.agent = aim.agent;
  change.state = health_.cause() ? AgentState::kFailing : AgentState::kAnswering;
  change.cause = health_.cause().value_or("");
  change.failed_seconds = std::chrono::duration<double>(health_.last_failure()).count();
  figures_.Tell(change);
}

}  // namespace qiraoid
