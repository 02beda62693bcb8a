// An ELF file of the elf room that reaches for the configuration, which it stands beside.
#pragma once

#include "runner/config/run_config.h"
