/*
 * Runs the loop around a device's passes and shares its state with other threads. Run repeats a
 * caller's function, and Pass times one WalkOnce and books its figures. UseAccess leaves settings,
 * session template and change count under one lock, from which WalkOnce takes a matching set.
 * Notify cuts the pause in Run short through the stop object, and Tell turns a change of health
 * into figures, a log line and a watcher call.
 */
#include "snmp/poll/poller.h"

#include "snmp/library/net_snmp_library.h"

namespace qiraoid {

Poller::Poller(PollClock& clock, SessionOpener& opener) : clock_(clock), opener_(opener) {
  EnsureNetSnmpReady();
  UseAccess(std::make_shared<const AccessSettings>());
}

// With null the template stays freshly initialised, and WalkOnce answers kNotTried until usable
// settings arrive.
void Poller::UseAccess(std::shared_ptr<const AccessSettings> access) {
  MutexLock guard(&access_mutex_);
  access_ = std::move(access);
  ++access_changes_;
  // Starting from a blank session keeps pointers into the replaced settings, which may be freed by
  // now, out of the template.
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

bool Poller::Takes(const netsnmp_pdu& pdu) const {
  MutexLock guard(&access_mutex_);
  if (!access_) return false;
  // A device polled with a community hears its community in an SNMPv1 trap as in a v2c one.
  if (pdu.version != SNMP_VERSION_3) {
    return access_->version != SNMP_VERSION_3 &&
           std::string(reinterpret_cast<const char*>(pdu.community), pdu.community_len) == access_->community;
  }
  if (access_->version != SNMP_VERSION_3) return false;
  // Levels rise from 1 (no authentication) through 2 (authentication) to 3 (with privacy): a
  // device set to 2 takes 2 and 3, not 1.
  return pdu.securityName != nullptr && std::string(pdu.securityName, pdu.securityNameLen) == access_->security_name &&
         pdu.securityLevel >= access_->security_level;
}

std::optional<Poller::NotificationUser> Poller::NotificationUserNow() const {
  NotificationUser user;
  {
    MutexLock guard(&access_mutex_);
    if (!access_ || access_->version != SNMP_VERSION_3) return std::nullopt;
    // Sharing ownership keeps the texts the copied session points to alive after another
    // UseAccess.
    user.access = access_;
    user.session = session_;
  }
  MutexLock guard(&engine_mutex_);
  user.agent_engine_id = agent_engine_id_;
  return user;
}

std::optional<NotificationDrop> Poller::Notify() {
  std::optional<NotificationDrop> dropped;
  if (stop_.raised()) {
    dropped = NotificationDrop::kStopping;
  } else {
    const auto now = clock_.Now();
    MutexLock guard(&notify_mutex_);
    if (last_notified_ && now - *last_notified_ < kLeastBetweenNotifiedPasses) {
      dropped = NotificationDrop::kTooSoon;
    } else {
      // Only an accepted notification moves the mark: of three at 0, 0.6 and 1.1 s, the second is
      // dropped and the third accepted.
      last_notified_ = now;
    }
  }
  if (dropped) {
    figures_.CountDroppedNotification(*dropped);
    return dropped;
  }
  figures_.CountNotifiedPass();
  stop_.Nudge();
  return std::nullopt;
}

void Poller::Run(const std::function<void()>& pass) {
  while (!stop_.raised()) {
    pass();
    clock_.Pause(kPauseAfterPass, stop_);
  }
}

Poller::Walked Poller::Pass(const PassAim& aim, PollTarget& target) {
  const auto began = clock_.Now();
  figures_.BeginPass();
  const Walked walked = WalkOnce(aim, target);
  if (walked != Walked::kNotTried) {
    figures_.SetBulkRepetitions(bulk_size_.Current(clock_.Now()));
    figures_.EndPass(clock_.Now() - began);
  }
  MutexLock guard(&engine_mutex_);
  // link_ belongs to the sampling thread, so listeners read this copy instead.
  agent_engine_id_ = link_.engine_id;
  return walked;
}

DriverFigures Poller::Figures() const {
  DriverFigures figures = figures_.Copy();
  figures.max_repetitions = max_repetitions_.load();
  return figures;
}

// Each refusal in a row doubles the rest.
void Poller::RestFromBulk(PollTarget& target, const std::string& who, const char* cause) {
  figures_.CountBulkGiveUp();
  const std::chrono::seconds rest = bulk_size_.Refused(clock_.Now());
  // The rest itself runs on monotonic time; the figure shows its end as a calendar time.
  figures_.SetBulkRestUntil(clock_.CalendarSecond() + rest.count());
  target.Log(who + ": falls back from the bulk shape to one binding per request for " + HowLong(rest) + ": " + cause);
}

void Poller::ShrinkBulk(PollTarget& target, const std::string& who, long from, long to) {
  if (const std::optional<std::string> line = bulk_size_.Shrank(from, to)) target.Log(who + ": " + *line);
}

// The figures follow the agent's state after every pass and exchange that tells it; the watcher
// hears of the changes that are logged.
void Poller::Tell(const PassAim& aim, PollTarget& target, const std::optional<std::string>& line) {
  // Set before the early return, so the figures follow the state even when there is nothing to
  // log.
  figures_.SetAgent(health_.cause(), clock_.CalendarSecond());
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
