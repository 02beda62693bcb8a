// The configuration that reaches for the host session, above it.
#pragma once

#include "runner/plugin_host/host_session.h"
