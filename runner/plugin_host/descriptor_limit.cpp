/*
 * Lifts the soft open-file limit to the hard one, doing nothing when they are already equal.
 */
#include "runner/plugin_host/descriptor_limit.h"

#include <sys/resource.h>

namespace qiraoid {

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace qiraoid
