// Poller: one device's polling of its agent, without the host. It keeps what lasts from pass to
// pass and makes every decision of the pass loop: the agent link (round trip, SNMPv3 engine, found
// again when the access settings change), the agent's health and its lines, the bulk size and its
// rests (BulkSize), the access settings and their session template, the shape of the next pass, the
// pause after a pass (kPauseAfterPass) and what a notification ends of it, and the driver's figures.
// Time and pauses come from a PollClock, sessions from a SessionOpener; the device it polls for is
// a PollTarget.
// Threads: Pass and Run on the sampling thread only; the settings, the figures, Notify and Stop from any.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "snmp/exchange/agent_link.h"
#include "snmp/exchange/session_opener.h"
#include "snmp/library/net_snmp_library.h"
#include "snmp/poll/agent_health.h"
#include "snmp/poll/driver_book.h"
#include "snmp/poll/poll_clock.h"
#include "snmp/poll/poll_target.h"
#include "snmp/poll/sampling_stop.h"
#include "snmp/settings/access_settings.h"
#include "snmp/walk/bulk_size.h"
#include "threads/mutex.h"

namespace qiraoid {

class Poller {
 public:
  enum class Walked { kNotTried, kIncomplete, kComplete };
  static constexpr std::chrono::seconds kPauseAfterPass{5};

  // Starts with the default access settings and one binding per request. Both outlive the poller.
  Poller(PollClock& clock, SessionOpener& opener);

  // The access settings from the next pass on; null: none usable, so no polling. A pass facing a
  // silent agent ends when they change, so that new credentials are tried at once.
  void UseAccess(std::shared_ptr<const AccessSettings> access) EXCLUDES(access_mutex_);
  bool has_access() const EXCLUDES(access_mutex_);
  // For tests: a copy of the template each pass opens its session from; its texts point into the
  // settings.
  netsnmp_session TEST_SessionTemplate() const EXCLUDES(access_mutex_);
  // Bindings per request in the bulk shape; 0: one binding per request.
  void SetMaxRepetitions(long repetitions) { max_repetitions_.store(repetitions); }
  long TEST_max_repetitions() const { return max_repetitions_.load(); }

  DriverFigures Figures() const;
  void Watch(DriverWatcher* watcher) { figures_.Watch(watcher); }

  // Ends the loop, waking it from a pause or an exchange; for good.
  void Stop() { stop_.Raise(); }

  // A notification from the agent: the pause under way ends, or the one after the running pass
  // does not begin; at most once in kLeastBetweenNotifiedPasses, and not once stopping. Counted
  // either way, as what a notification listener drops is; why it was dropped, if it was.
  static constexpr std::chrono::seconds kLeastBetweenNotifiedPasses{1};
  std::optional<NotificationDrop> Notify() EXCLUDES(notify_mutex_);
  void CountDroppedNotification(NotificationDrop cause) { figures_.CountDroppedNotification(cause); }
  void SetListening(bool listening, bool open) { figures_.SetListening(listening, open); }
  // Whether a notification the library read is one of this device's: v2c or SNMPv1 with its
  // community, or SNMPv3 from its user at its security level or above (the library checked the keys).
  bool Takes(const netsnmp_pdu& pdu) const EXCLUDES(access_mutex_);
  // What a listener needs to read an SNMPv3 device's notifications: its session template (user,
  // protocols, keys), the settings the template points into, and its agent's engine ID as the
  // last pass knew it (empty before). Nothing for a v2c device.
  struct NotificationUser {
    std::shared_ptr<const AccessSettings> access;
    netsnmp_session session;
    std::string agent_engine_id;
  };
  std::optional<NotificationUser> NotificationUserNow() const EXCLUDES(access_mutex_, engine_mutex_);

  // One pass over the aimed table; its figures are counted when it was tried.
  Walked Pass(const PassAim& aim, PollTarget& target);
  // `pass`, then a pause of kPauseAfterPass, until stopped.
  void Run(const std::function<void()>& pass);

 private:
  class PassRelay;  // one pass's requests and store, for the walk
  Walked WalkOnce(const PassAim& aim, PollTarget& target) EXCLUDES(access_mutex_);
  void RestFromBulk(PollTarget& target, const std::string& who, const char* cause);
  void ShrinkBulk(PollTarget& target, const std::string& who, long from, long to);
  void Tell(const PassAim& aim, PollTarget& target, const std::optional<std::string>& line);
  // "device 12 agent udp:...", the start of the agent's lines.
  static std::string WhoIs(const PassAim& aim);

  PollClock& clock_;
  SessionOpener& opener_;
  std::atomic<long> max_repetitions_{0};

  // UseAccess replaces the settings and the template while a pass may be opening its session. A
  // notification listener asks and tells the poller within its read of a datagram, which holds the
  // security state's lock: the poller's locks come after it.
  mutable Mutex access_mutex_ ACQUIRED_AFTER(security_state_mutex);
  std::shared_ptr<const AccessSettings> access_ GUARDED_BY(access_mutex_);
  netsnmp_session session_ GUARDED_BY(access_mutex_);
  std::atomic<unsigned> access_changes_{0};  // counted under the lock; a pass reads it without, to notice a change

  // The sampling thread's only.
  AgentLink link_;
  unsigned link_access_changes_ = 0;  // the access settings link_'s engine was found with
  AgentHealth health_;
  BulkSize bulk_size_;

  mutable Mutex engine_mutex_ ACQUIRED_AFTER(security_state_mutex);
  std::string agent_engine_id_ GUARDED_BY(engine_mutex_);  // link_'s, after each pass
  Mutex notify_mutex_ ACQUIRED_AFTER(security_state_mutex);
  std::optional<PollClock::Steady::time_point> last_notified_ GUARDED_BY(notify_mutex_);

  DriverBook figures_;
  SamplingStop stop_;
};

}  // namespace qiraoid
