// A page that includes the server that serves it.
#pragma once

#include "exporter/exporter_server.h"
