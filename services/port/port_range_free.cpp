/*
 * Releases the entry list before the set that points to it; null is accepted.
 */
#include <cstdlib>

#include "vexa/port.h"

extern "C" void VLIBPortRangeFree(VEXA_PORT_RANGE *pSet)
{
    if (!pSet) {
        return;
    }
    VLIBServiceConfPortFree(pSet->pList);
    free(pSet);
}
