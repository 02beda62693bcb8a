// A Prometheus text page that includes an HTML page, beside it.
#pragma once

#include "runner/html/status_page.h"
