// What the runner's main thread does while the devices work: waits for the end of the run (the
// goal reached, a stop asked for), reloads when asked, and tells a device that completed no round
// within the limit: the run then ends with --timeout, and goes on without it.
#pragma once

#include <chrono>
#include <optional>

#include "runner/plugin_host/host_session.h"
#include "runner/run/round_progress.h"
#include "runner/run/run_reload.h"

namespace qiraoid {

class RunWatch {
 public:
  // A timeout makes silence fatal; without one a silent device is still mentioned.
  explicit RunWatch(std::optional<double> timeout_seconds);

  std::chrono::steady_clock::duration limit() const;

  // Waits for the end of the run, reloading when asked, and gives its exit status.
  int AwaitEnd(RoundProgress& progress, HostSession& session, RunReload& reload) const;

 private:
  bool fatal_;
  double limit_;
};

}  // namespace qiraoid
