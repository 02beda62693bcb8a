// A base file that reaches for the configuration, above it.
#pragma once

#include "runner/config/run_config.h"
