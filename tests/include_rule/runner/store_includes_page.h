// The store that includes a page it serves.
#pragma once

#include "runner/html/device_page.h"
