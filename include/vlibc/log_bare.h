// Kept for the files that still include it; the helper is in log.h.
#pragma once

#include "vlibc/log.h"
