// A line format that reaches for the configuration, above it.
#pragma once

#include "runner/config/column_map.h"
