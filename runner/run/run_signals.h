// Turns SIGINT and SIGTERM into a call of on_stop and, when on_reload is given, SIGHUP into a call
// of on_reload, each made from a thread of its own, so the host can stop its devices cleanly or
// re-read its configuration. Construct it before any other thread starts: the plug-in's threads
// inherit the blocked signals and leave them to this one.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

#include <signal.h>

namespace qiraoid {

class RunSignals {
 public:
  explicit RunSignals(std::function<void(int)> on_stop, std::function<void()> on_reload = nullptr);
  ~RunSignals();
  RunSignals(const RunSignals&) = delete;
  RunSignals& operator=(const RunSignals&) = delete;

  // Stops listening and restores the signals' default action in this thread, so a second signal
  // while devices are being stopped ends the process at once.
  void Release();

 private:
  void Listen();

  std::function<void(int)> on_stop_;
  std::function<void()> on_reload_;
  sigset_t signals_;
  std::atomic<bool> released_{false};
  std::thread thread_;
};

}  // namespace qiraoid
