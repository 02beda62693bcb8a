#include "snmp/notify/notification_hub.h"

namespace qiraoid {

NotificationMembership::~NotificationMembership() { hub_.Leave(address_, id_); }

// Never destroyed: a device the host deletes late, after the library's statics, still leaves it.
NotificationHub& NotificationHub::OfProcess() {
  static NotificationHub* const hub = new NotificationHub;
  return *hub;
}

std::unique_ptr<NotificationMembership> NotificationHub::Join(const NotificationAddress& address, ListeningDevice device) {
  MutexLock guard(&mutex_);
  auto& listener = listeners_[address.text];
  if (!listener) {
    listener = std::make_unique<NotificationListener>(address);
    if (!listener->fault().empty()) {
      device.log("notifications at " + address.text + ": cannot listen: " + listener->fault() +
                 "; the devices naming it poll on their pause");
    }
  }
  const int id = listener->Add(std::move(device));
  return std::make_unique<NotificationMembership>(*this, address.text, id, listener->fault().empty());
}

bool NotificationHub::TEST_has(const std::string& address) const {
  MutexLock guard(&mutex_);
  return listeners_.count(address) > 0;
}

// The last device's leaving closes the socket and ends its thread.
void NotificationHub::Leave(const std::string& address, int id) {
  MutexLock guard(&mutex_);
  const auto found = listeners_.find(address);
  if (found == listeners_.end()) return;
  found->second->Remove(id);
  if (found->second->empty()) listeners_.erase(found);
}

}  // namespace qiraoid
