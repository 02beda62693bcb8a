#include "runner/run/run_signals.h"

#include <pthread.h>

namespace qiraoid {

RunSignals::RunSignals(std::function<void(int)> on_stop, std::function<void()> on_reload)
    : on_stop_(std::move(on_stop)), on_reload_(std::move(on_reload)) {
  sigemptyset(&signals_);
  sigaddset(&signals_, SIGINT);
  sigaddset(&signals_, SIGTERM);
  // SIGHUP joins the set only when there is a callback, so Listen never calls an empty on_reload_.
  if (on_reload_) sigaddset(&signals_, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
  thread_ = std::thread([this] { Listen(); });
}

RunSignals::~RunSignals() { Release(); }

void RunSignals::Release() {
  if (released_.exchange(true)) return;
  // Wakes the listener; it sees released_ and ends without calling on_stop. The listener blocks
  // SIGTERM and takes it with sigwait, so the signal only wakes it.
  pthread_kill(thread_.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
  thread_.join();
  pthread_sigmask(SIG_UNBLOCK, &signals_, nullptr);
}

void RunSignals::Listen() {
  for (;;) {
    int signal = 0;
    if (sigwait(&signals_, &signal) != 0) continue;
    if (released_.load()) return;
    if (signal == SIGHUP) {
      on_reload_();
    } else {
      on_stop_(signal);
    }
  }
}

}  // namespace qiraoid
