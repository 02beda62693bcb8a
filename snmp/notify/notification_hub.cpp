#include "snmp/notify/notification_hub.h"

namespace qiraoid {

namespace {

// "device 12" or "devices 12, 14": who shares the address.
std::string Devices(const std::vector<uint32_t>& ids) {
  std::string text = ids.size() == 1 ? "device " : "devices ";
  for (std::size_t i = 0; i < ids.size(); ++i) text += (i == 0 ? "" : ", ") + std::to_string(ids[i]);
  return text;
}

}  // namespace

NotificationMembership::~NotificationMembership() { hub_.Leave(address_, id_); }

// Never destroyed: a device the host deletes late, after the library's statics, still leaves it.
NotificationHub& NotificationHub::OfProcess() {
  static NotificationHub* const hub = new NotificationHub;
  return *hub;
}

// An address that could not be opened stays failed while a device names it, and each device that
// joins it tells the failure again with everyone sharing it: the operator reading the line of the
// last device learns every device that does not listen.
std::unique_ptr<NotificationMembership> NotificationHub::Join(const NotificationAddress& address,
                                                              ListeningDevice device) {
  MutexLock guard(&mutex_);
  auto& listener = listeners_[address.text];
  const bool opened = !listener;
  if (opened) listener = std::make_unique<NotificationListener>(address);
  const std::function<void(const std::string&)> log = device.log;
  const int id = listener->Add(std::move(device));
  const std::string& fault = listener->fault();
  const std::string where = "notifications at " + address.text + ": ";
  if (!fault.empty()) {
    log(where + "cannot listen: " + fault + " (" + Devices(listener->device_ids()) +
        "); the devices naming it poll on their pause");
  } else if (opened) {
    log(where + "listening (" + Devices(listener->device_ids()) + ")");
  }
  return std::make_unique<NotificationMembership>(*this, address.text, id, fault.empty());
}

bool NotificationHub::TEST_has(const std::string& address) const {
  MutexLock guard(&mutex_);
  return listeners_.count(address) > 0;
}

// The last device's leaving closes the socket and ends its thread, and tells it once closed.
void NotificationHub::Leave(const std::string& address, int id) {
  MutexLock guard(&mutex_);
  const auto found = listeners_.find(address);
  if (found == listeners_.end()) return;
  const std::optional<ListeningDevice> left = found->second->Remove(id);
  if (!found->second->empty()) return;
  const bool was_listening = found->second->fault().empty();
  listeners_.erase(found);
  if (was_listening && left && left->log) {
    left->log("notifications at " + address + ": closed (" + Devices({left->id}) + " was the last naming it)");
  }
}

}  // namespace qiraoid
