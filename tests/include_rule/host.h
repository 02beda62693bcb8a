// A file of the SNMP core that includes one of the host's headers by its bare name.
#pragma once

#include "zrm_vdevice.h"
