// The intersection of two sets, in one walk over both sorted lists.
#include <algorithm>

#include "vexa/port.h"
#include "vlibc/log.h"

extern "C" int VLIBPortRangeOverlap(const VEXA_PORT_RANGE *pA, const VEXA_PORT_RANGE *pB, VEXA_PORT_RANGE *pOut)
{
    if (!pA || !pB || !pOut) {
        VLIBC_LOG("Bad parameters.");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const VEXA_SERVICE_CONF_PORT *a = pA->pList;
    const VEXA_SERVICE_CONF_PORT *b = pB->pList;
    while (a && b) {
        const int low = std::max(a->begin, b->begin);
        const int high = std::min(a->end, b->end);
        if (low <= high) {
            VEXA_SERVICE_CONF_PORT entry{};
            entry.is_range = 1;
            entry.begin = low;
            entry.end = high;
            if (VLIBPortRangeAdd(pOut, &entry) != 0) {
                VLIBC_LOG("Failed to VLIBPortRangeAdd().");
                return -1;
            }
        }
        // The range that ends first can overlap nothing further on.
        if (a->end < b->end) {
            a = a->next;
        } else {
            b = b->next;
        }
    }
    return 0;
}
