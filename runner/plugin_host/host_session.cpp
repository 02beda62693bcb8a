/*
 * Drives devices through their life on top of PluginLibrary, which owns them; devices_ holds only
 * borrowed pointers by id. The constructor and Add both go through Start, which creates a device,
 * enters it in the map, then runs Init and InitSetting. Remove and Stop take entries out of the
 * map before the library deletes the devices, so a lookup under mutex_ finds a live one.
 */
#include "runner/plugin_host/host_session.h"

#include <exception>
#include <memory>

#include "device/settings_check.h"
#include "runner/base/runner_error.h"
#include "runner/plugin_host/descriptor_limit.h"

class ZRMController;

namespace qiraoid {

namespace {

// The device's exception is passed on as the host would see it; this names the settings the device
// could not have read.
std::string Explanation(const Json::Value& config) {
  const std::vector<std::string> unreadable = UnreadableSettings(config);
  if (unreadable.empty()) return "";
  std::string text = " (";
  // Two entries "a" and "b" give " (a; b, where text or a number is read)".
  for (std::size_t index = 0; index < unreadable.size(); ++index) {
    text += (index == 0 ? "" : "; ") + unreadable[index];
  }
  return text + ", where text or a number is read)";
}

}  // namespace

HostSession::HostSession(const std::string& plugin, const std::vector<DeviceConfig>& devices,
                         standin::HostListener& listener, DriverLink* link, DriverWatcher* watcher)
    : registration_(listener), library_(plugin), link_(link), watcher_(watcher) {
  RaiseDescriptorLimit();
  if (link != nullptr) link->Bind(library_);
  // If a Start throws, ~HostSession does not run; library_'s own destructor then deletes the
  // devices made so far.
  for (const DeviceConfig& config : devices) Start(config);
}

bool HostSession::Has(uint32_t id) const {
  MutexLock guard(&mutex_);
  return devices_.count(id) > 0;
}

ZRMSocketDevice& HostSession::device(uint32_t id) {
  MutexLock guard(&mutex_);
  return *devices_.at(id);
}

std::optional<DriverFigures> HostSession::FiguresOf(uint32_t id) const {
  if (link_ == nullptr) return std::nullopt;
  MutexLock guard(&mutex_);
  const auto found = devices_.find(id);
  if (found == devices_.end()) return std::nullopt;
  // Called under the lock: Remove must take it to drop the entry, so the device cannot be deleted
  // during the call.
  return link_->Figures(*found->second);
}

void HostSession::Add(const DeviceConfig& config) {
  try {
    Start(config);
  } catch (const RunnerError&) {
    // Start enters the device before Init, so one that fails there is still in the map; if
    // creation itself failed for a new id, Remove finds no entry and returns.
    Remove(config.id);
    throw;
  }
}

void HostSession::Reset(const DeviceConfig& config) { GiveSettings(device(config.id), config); }

// Out of the map first, so that no other thread reaches the device while it winds down.
void HostSession::Remove(uint32_t id) {
  ZRMSocketDevice* device = nullptr;
  {
    MutexLock guard(&mutex_);
    const auto found = devices_.find(id);
    if (found == devices_.end()) return;
    device = found->second;
    devices_.erase(found);
  }
  // Outside the lock, so FiguresOf for other devices need not wait while this one winds down.
  if (link_ != nullptr) link_->Stop(*device);
  library_.DeleteDevice(*device);
}

void HostSession::Stop() {
  {
    MutexLock guard(&mutex_);
    if (link_ != nullptr) {
      for (const auto& [id, device] : devices_) link_->Stop(*device);
    }
    devices_.clear();
  }
  // A second call, as from the destructor after an explicit Stop, finds nothing left to delete.
  library_.DeleteDevices();
}

void HostSession::Start(const DeviceConfig& config) {
  const std::string name = "device " + std::to_string(config.id);
  ZRMSocketDevice& device = library_.CreateDevice();
  {
    MutexLock guard(&mutex_);
    devices_[config.id] = &device;
  }
  if (link_ != nullptr && watcher_ != nullptr) link_->Watch(device, watcher_);
  int init = 0;
  try {
    init = device.Init(std::weak_ptr<ZRMController>(), config.id, config.json);
  } catch (const std::exception& error) {
    throw RunnerError(name + ": Init threw: " + error.what());
  }
  // Zero and positive results count as success; -1 for id 7 reads "device 7: Init refused its
  // configuration (-1)".
  if (init < 0) throw RunnerError(name + ": Init refused its configuration (" + std::to_string(init) + ")");
  GiveSettings(device, config);
}

void HostSession::GiveSettings(ZRMSocketDevice& device, const DeviceConfig& config) {
  const std::string name = "device " + std::to_string(config.id);
  int setting = 0;
  try {
    setting = device.InitSetting(config.json);
  } catch (const std::exception& error) {
    throw RunnerError(name + ": InitSetting threw: " + error.what() + Explanation(config.json));
  }
  if (setting < 0) {
    throw RunnerError(name + ": InitSetting refused its configuration (" + std::to_string(setting) + ")");
  }
}

}  // namespace qiraoid
