// Kept for the files that still include it; the owners are in owner.h.
#pragma once

#include "vlibc/owner.h"
