// The host session that reaches for the pages' store, above it.
#pragma once

#include "runner/store/metrics_store.h"
