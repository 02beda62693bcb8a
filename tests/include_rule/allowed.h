// Includes only from the folders its case allows, one of the host's headers among them.
#pragma once

#include "snmp/walk/table_walk.h"
#include "threads/mutex.h"
#include "uni_data_device.h"
