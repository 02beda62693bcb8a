// Loads a plug-in as the host does (dlopen, get_providers, a device created, Init, InitSetting)
// with the stand-in host linked in, and waits for the device's first round against an agent. Built
// and run in a userland of its own (Debian 11's, under qemu-arm with that release's loader and
// libraries: scripts/debian11-armhf-build.sh), it shows whether the plug-in loads and polls there.
// usage: round_probe PLUGIN AGENT; exit status 0 after a round, 1 when loading or polling failed.
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <json/json.h>

#include "provider.h"
#include "standin_host/standin_host.h"
#include "threads/mutex.h"
#include "zrm_socket_device.h"

namespace {

using GetProviders = std::vector<std::shared_ptr<Provider>> (*)();

// The first record the host receives.
class FirstRound : public standin::HostListener {
 public:
  void OnPublished(ZRMVDevice& /*device*/, const std::string& record) override {
    qiraoid::MutexLock lock(&mutex_);
    if (bytes_ == 0) bytes_ = record.size();
    done_.NotifyAll();
  }
  std::size_t Wait(std::chrono::seconds limit) {
    qiraoid::MutexLock lock(&mutex_);
    done_.WaitFor(mutex_, limit, [this]() REQUIRES(mutex_) { return bytes_ > 0; });
    return bytes_;
  }

 private:
  qiraoid::Mutex mutex_;
  qiraoid::CondVar done_;
  std::size_t bytes_ GUARDED_BY(mutex_) = 0;
};

int Fail(const std::string& what) {
  std::fprintf(stderr, "round_probe: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: round_probe PLUGIN AGENT");
  void* handle = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return Fail(std::string("cannot load ") + argv[1] + ": " + ::dlerror());
  const auto get_providers = reinterpret_cast<GetProviders>(::dlsym(handle, "get_providers"));
  if (get_providers == nullptr) return Fail("no get_providers");
  ZRMSocketDeviceProvider* provider = nullptr;
  const std::vector<std::shared_ptr<Provider>> providers = get_providers();
  for (const auto& each : providers) {
    if (provider == nullptr) provider = dynamic_cast<ZRMSocketDeviceProvider*>(each.get());
  }
  if (provider == nullptr) return Fail("no device provider");

  FirstRound round;
  standin::SetListener(&round);
  std::unique_ptr<ZRMSocketDevice> device(provider->create());
  Json::Value config;
  config["id"] = 12;
  config["agent"] = argv[2];
  config["address"] = 4;
  config["appSetting"]["b_mode"] = "2";
  if (device->Init(std::weak_ptr<ZRMController>(), 12, config) < 0 || device->InitSetting(config) < 0) {
    return Fail("the device refused its configuration");
  }
  const std::size_t bytes = round.Wait(std::chrono::seconds(60));
  device.reset();
  standin::SetListener(nullptr);
  if (bytes == 0) return Fail("no round within 60 s");
  std::printf("round_probe: device 12 completed a round, a record of %zu bytes\n", bytes);
  return 0;
}
