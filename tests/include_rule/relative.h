// A walk-layer file that reaches the poll layer by a relative path.
#pragma once

#include "../poll/poller.h"
