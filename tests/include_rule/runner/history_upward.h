// A history file that reaches for the run's history store, above it.
#pragma once

#include "runner/run/history_store.h"
