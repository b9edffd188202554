/*
 * Allocates an empty port set, zeroed so that list and count start at nothing; VLIBPortRangeFree
 * releases it.
 */
#include <cstdlib>

#include "vexa/port.h"
#include "vlibc/log.h"

extern "C" VEXA_PORT_RANGE *VLIBPortRangeCreate(void)
{
    auto *set = static_cast<VEXA_PORT_RANGE *>(calloc(1, sizeof(VEXA_PORT_RANGE)));
    if (!set) {
        VLIBC_LOG("Out of memory");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
    }
    return set;
}
