// A walk-layer file that includes a header of the poll layer, above it.
#pragma once

#include "snmp/poll/poller.h"
#include "snmp/walk/table_walk.h"
