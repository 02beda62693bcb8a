// The serving that reaches for the run's reload, above it.
#pragma once

#include "runner/run/run_reload.h"
