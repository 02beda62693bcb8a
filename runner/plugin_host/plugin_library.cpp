/*
 * Loads a shared library, calls its get_providers and keeps the first provider that can make
 * devices; devices_ owns what that provider creates. The code behind providers and devices lives
 * in the library, so both must be destroyed before dlclose, in the destructor and when the
 * constructor fails alike.
 */
#include "runner/plugin_host/plugin_library.h"

#include <algorithm>
#include <exception>

#include <dlfcn.h>

#include "runner/base/runner_error.h"

namespace qiraoid {

namespace {

using GetProviders = std::vector<std::shared_ptr<Provider>> (*)();

// dlopen searches the library path for a bare file name; the user means the file they named.
std::string AsFilePath(const std::string& path) { return path.find('/') == std::string::npos ? "./" + path : path; }

std::string LoaderError() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "unknown loader error";
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path) : path_(path) {
  // RTLD_NOW makes an unresolved function fail here, not at its first call during a run;
  // RTLD_LOCAL keeps the plug-in's symbols from resolving those of libraries loaded later.
  handle_ = ::dlopen(AsFilePath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) throw RunnerError("cannot load plug-in " + path + ": " + LoaderError());
  try {
    ::dlerror();
    void* symbol = ::dlsym(handle_, "get_providers");
    if (symbol == nullptr) {
      throw RunnerError(path + " is not a device plug-in: it has no get_providers (" + LoaderError() + ")");
    }
    try {
      providers_ = reinterpret_cast<GetProviders>(symbol)();
    } catch (const std::exception& error) {
      // The text is copied into the runner's own exception, since the plug-in's may rely on code
      // that dlclose unmaps.
      throw RunnerError("get_providers of " + path + " threw: " + error.what());
    }
    for (const auto& provider : providers_) {
      device_provider_ = dynamic_cast<ZRMSocketDeviceProvider*>(provider.get());
      if (device_provider_ != nullptr) break;
    }
    if (device_provider_ == nullptr) {
      throw RunnerError(path + " offers no device provider among its " + std::to_string(providers_.size()) +
                        " providers");
    }
  } catch (...) {
    // A constructor that throws gets no destructor call, so the handle is closed here.
    providers_.clear();
    ::dlclose(handle_);
    throw;
  }
}

PluginLibrary::~PluginLibrary() {
  DeleteDevices();
  device_provider_ = nullptr;
  providers_.clear();
  ::dlclose(handle_);
}

ZRMSocketDevice& PluginLibrary::CreateDevice() {
  ZRMSocketDevice* device = nullptr;
  try {
    device = device_provider_->create();
  } catch (const std::exception& error) {
    throw RunnerError("the device provider of " + path_ + " threw: " + error.what());
  }
  if (device == nullptr) throw RunnerError("the device provider of " + path_ + " made no device");
  devices_.emplace_back(device);
  return *device;
}

void* PluginLibrary::Symbol(const char* name) const { return ::dlsym(handle_, name); }

// Erasing the unique_ptr runs the device's destructor; references to other devices stay valid, as
// only the pointers to them move. An unknown device is ignored.
void PluginLibrary::DeleteDevice(ZRMSocketDevice& device) {
  const auto found =
      std::find_if(devices_.begin(), devices_.end(), [&device](const auto& each) { return each.get() == &device; });
  if (found != devices_.end()) devices_.erase(found);
}

void PluginLibrary::DeleteDevices() {
  // Newest first, the reverse of creation.
  while (!devices_.empty()) devices_.pop_back();
}

}  // namespace qiraoid
