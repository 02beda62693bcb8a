// A page that includes the serving room above it.
#pragma once

#include "runner/serve/metrics_run.h"
