// What the runner's main thread does while the devices work: waits for the end of the run (the
// goal reached, a stop asked for), reloads when asked, and tells a device that completed no round
// within the limit: the run then ends with --timeout; without it the run goes on, and the device's
// next round is told too, with how long it was silent, but nothing in between.
#pragma once

#include <chrono>
#include <optional>

#include "runner/plugin_host/host_session.h"
#include "runner/run/round_progress.h"
#include "runner/run/run_reload.h"

namespace qiraoid {

class RunWatch {
 public:
  // A timeout makes silence fatal; without one a device silent for `silent_after_seconds` is told.
  explicit RunWatch(std::optional<double> timeout_seconds, double silent_after_seconds = kSilentAfterSeconds);
  static constexpr double kSilentAfterSeconds = 30;

  std::chrono::steady_clock::duration limit() const;

  // Waits for the end of the run, reloading when asked, and gives its exit status.
  int AwaitEnd(RoundProgress& progress, HostSession& session, RunReload& reload) const;

 private:
  bool fatal_;
  double limit_;
};

}  // namespace qiraoid
