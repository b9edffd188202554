/*
 * Merges each range of one set into another through VLIBPortRangeAdd, leaving the source
 * unchanged; after a failure the ranges already merged stay.
 */
#include "vexa/port.h"
#include "vlibc/log.h"

extern "C" int VLIBPortRangeJoin(VEXA_PORT_RANGE *pDst, const VEXA_PORT_RANGE *pSrc)
{
    if (!pDst || !pSrc) {
        VLIBC_LOG("Bad parameters.");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    for (const VEXA_SERVICE_CONF_PORT *p = pSrc->pList; p; p = p->next) {
        VEXA_SERVICE_CONF_PORT entry{};
        // Set for single ports too, so VLIBPortRangeAdd uses end as given.
        entry.is_range = 1;
        entry.begin = p->begin;
        entry.end = p->end;
        if (VLIBPortRangeAdd(pDst, &entry) != 0) {
            VLIBC_LOG("Failed to VLIBPortRangeAdd().");
            return -1;
        }
    }
    return 0;
}
