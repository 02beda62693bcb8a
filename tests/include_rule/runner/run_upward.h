// The run that reaches for the command line, above it.
#pragma once

#include "runner/options.h"
