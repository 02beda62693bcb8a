// One host session: the plug-in loaded, the listener told of what the host receives, and every
// configured device created and started as the host does it (Init with no controller, then
// InitSetting, one device after the other). Stopping follows the host's order: the devices are
// deleted, the provider list released, the library unloaded; the listener is removed last. With a
// link, every device is asked to end its polling first, so that all wind down at once.
// A reload adds, re-sets and removes devices as the host does when its configuration changes.
// Threads: construct, change and Stop on one thread (the runner's main thread); FiguresOf may be
// called from others (the metrics server) at any time before Stop. The listener is called from
// the devices' own threads in between.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "runner/config/run_config.h"
#include "runner/plugin_host/driver_link.h"
#include "runner/plugin_host/plugin_library.h"
#include "standin_host/standin_host.h"
#include "threads/mutex.h"

namespace qiraoid {

class HostSession {
 public:
  // Throws RunnerError when the plug-in cannot be loaded or a device does not start. With a link,
  // it is bound to the plug-in before any device starts, and each device is given the watcher
  // before its InitSetting.
  HostSession(const std::string& plugin, const std::vector<DeviceConfig>& devices, standin::HostListener& listener,
              DriverLink* link = nullptr, DriverWatcher* watcher = nullptr);
  ~HostSession() { Stop(); }

  // Whether a device of that id runs.
  bool Has(uint32_t id) const EXCLUDES(mutex_);
  // The device made for that id, until it is removed or Stop; main thread only.
  ZRMSocketDevice& device(uint32_t id) EXCLUDES(mutex_);
  // Its driver figures through the link, or nothing (no link, no figures, no such device).
  std::optional<DriverFigures> FiguresOf(uint32_t id) const EXCLUDES(mutex_);

  // Creates and starts a device as the constructor does; throws RunnerError as it does, the device
  // then deleted again.
  void Add(const DeviceConfig& config) EXCLUDES(mutex_);
  // Gives a running device its settings again (the host's InitSetting); throws RunnerError when it
  // throws or refuses them, the device running on.
  void Reset(const DeviceConfig& config) EXCLUDES(mutex_);
  // Ends the device's polling and deletes it.
  void Remove(uint32_t id) EXCLUDES(mutex_);
  void Stop() EXCLUDES(mutex_);

 private:
  // Sets the listener for the session's lifetime; declared first, so it is removed last.
  class ListenerRegistration {
   public:
    explicit ListenerRegistration(standin::HostListener& listener) { standin::SetListener(&listener); }
    ~ListenerRegistration() { standin::SetListener(nullptr); }
  };

  // Creates the device and gives it its configuration: Init, then InitSetting. Throws RunnerError.
  void Start(const DeviceConfig& config) EXCLUDES(mutex_);
  void GiveSettings(ZRMSocketDevice& device, const DeviceConfig& config);

  ListenerRegistration registration_;
  PluginLibrary library_;
  const DriverLink* link_;
  DriverWatcher* watcher_;
  mutable Mutex mutex_;  // held while a device is looked up by another thread, and while it leaves
  std::map<uint32_t, ZRMSocketDevice*> devices_ GUARDED_BY(mutex_);
};

}  // namespace qiraoid
