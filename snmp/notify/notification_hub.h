// NotificationHub: the process's notification listeners, one per listening address, opened with
// the first device that names the address and closed with the last, each told in a line of that
// device. An address that cannot be opened is told by every device joining it, naming the cause and
// all the devices sharing it; they poll on their pause.
// Threads: any; a membership may be dropped on any thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "snmp/notify/notification_listener.h"
#include "snmp/settings/notification_address.h"
#include "threads/mutex.h"

namespace qiraoid {

class NotificationHub;

// A device's place at a listener, for as long as it is held.
class NotificationMembership {
 public:
  NotificationMembership(NotificationHub& hub, std::string address, int id, bool open)
      : hub_(hub), address_(std::move(address)), id_(id), open_(open) {}
  ~NotificationMembership();
  NotificationMembership(const NotificationMembership&) = delete;
  NotificationMembership& operator=(const NotificationMembership&) = delete;

  const std::string& address() const { return address_; }
  // Whether the address's listener holds its socket; false when it could not be opened.
  bool open() const { return open_; }

 private:
  NotificationHub& hub_;
  const std::string address_;
  const int id_;
  const bool open_;
};

class NotificationHub {
 public:
  static NotificationHub& OfProcess();

  std::unique_ptr<NotificationMembership> Join(const NotificationAddress& address, ListeningDevice device)
      EXCLUDES(mutex_);
  // For tests: whether a listener for the address is open or has failed.
  bool TEST_has(const std::string& address) const EXCLUDES(mutex_);

 private:
  friend class NotificationMembership;
  void Leave(const std::string& address, int id) EXCLUDES(mutex_);

  // Held while a listener's devices are added and removed, and while the last one's leaving closes
  // the listener.
  mutable Mutex mutex_ ACQUIRED_BEFORE(NotificationListener::mutex_);
  std::map<std::string, std::unique_ptr<NotificationListener>> listeners_ GUARDED_BY(mutex_);
};

}  // namespace qiraoid
