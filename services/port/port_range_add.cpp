// Merging one range into a set of sorted, disjoint ranges: ranges that
// overlap the new one or touch it become one.
#include <algorithm>
#include <cstdlib>

#include "port_int.h"
#include "vlibc/log.h"

using namespace services::internal;

extern "C" int VLIBPortRangeAdd(VEXA_PORT_RANGE *pSet, VEXA_SERVICE_CONF_PORT *pEntry)
{
    if (!pSet || !pEntry) {
        VLIBC_LOG("Bad parameters.");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (!pEntry->is_range) {
        pEntry->end = pEntry->begin;
    }
    const int begin = pEntry->begin;
    const int end = pEntry->end;
    if (begin < 0 || end > kPortMax || end < begin) {
        VLIBC_LOG("Bad parameters.");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }

    // Past the ranges that end more than one port before the new one.
    VEXA_SERVICE_CONF_PORT **link = &pSet->pList;
    while (*link && (*link)->end + 1 < begin) {
        link = &(*link)->next;
    }
    auto *node = static_cast<VEXA_SERVICE_CONF_PORT *>(calloc(1, sizeof(VEXA_SERVICE_CONF_PORT)));
    if (!node) {
        VLIBC_LOG("Out of memory.");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    node->begin = *link ? std::min(begin, (*link)->begin) : begin;
    node->end = end;
    node->next = *link;
    *link = node;
    ++pSet->count;

    // Every following range that starts no later than one past the new end
    // is swallowed.
    while (node->next && node->next->begin <= node->end + 1) {
        VEXA_SERVICE_CONF_PORT *next = node->next;
        node->end = std::max(node->end, next->end);
        node->next = next->next;
        free(next);
        --pSet->count;
    }
    node->is_range = node->begin != node->end ? 1 : 0;
    return 0;
}
