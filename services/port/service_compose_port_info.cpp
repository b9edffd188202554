// Lists of port entries built by callers: each entry is checked before its
// copy joins the list, and copies of whole lists keep their order.
#include <cstdlib>

#include "port_int.h"
#include "vlibc/log.h"

using namespace services::internal;

namespace {

// An entry passes with a known direction, is_range of exactly 0 or 1, at least one known protocol
// bit, and ports within 0 to kPortMax.
bool EntryOk(const VEXA_SERVICE_CONF_PORT *p)
{
    const bool flags = (p->direction == VEXA_SERVICE_PORT_SRC || p->direction == VEXA_SERVICE_PORT_DST) &&
                       (p->is_range == 0 || p->is_range == 1) && (p->protocol & VEXA_SERVICE_PROTO_ALL) != 0;
    // The end is looked at only for a range, where it may not lie below the beginning: 137 to 139
    // passes, 139 to 137 does not, and a single port may carry any end.
    const bool ports =
        p->begin >= 0 && p->begin <= kPortMax && (!p->is_range || (p->end >= p->begin && p->end <= kPortMax));
    return flags && ports;
}

} // namespace

// The copy goes to the head of the list, so adding 80 and then 443 leaves 443 before 80. *ppList
// must be null or a valid list; on failure it is unchanged.
extern "C" int VLIBServiceComposePortInfo(VEXA_SERVICE_CONF_PORT **ppList, const VEXA_SERVICE_CONF_PORT *pPort)
{
    if (!ppList || !pPort || !EntryOk(pPort)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Bad Parameters!" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    auto *copy = static_cast<VEXA_SERVICE_CONF_PORT *>(malloc(sizeof(VEXA_SERVICE_CONF_PORT)));
    if (!copy) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        VLIBC_LOG("Failed to allocate VEXA_SERVICE_CONF_PORT! " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    *copy = *pPort;
    copy->next = *ppList;
    *ppList = copy;
    return 0;
}

// An empty source gives a null list and success. *ppDst is written at the end without freeing what
// it held, and stays as it was when the call fails.
extern "C" int PortInfoListDup(const VEXA_SERVICE_CONF_PORT *pSrc, VEXA_SERVICE_CONF_PORT **ppDst)
{
    if (!ppDst) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Bad Parameters!" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    VEXA_SERVICE_CONF_PORT *head = nullptr;
    // tail points at the link to fill next, first head and then the last copy's next, which keeps
    // the source order without a special case for the first entry.
    VEXA_SERVICE_CONF_PORT **tail = &head;
    for (const VEXA_SERVICE_CONF_PORT *p = pSrc; p; p = p->next) {
        auto *copy = static_cast<VEXA_SERVICE_CONF_PORT *>(malloc(sizeof(VEXA_SERVICE_CONF_PORT)));
        if (!copy) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            VLIBC_LOG("Failed to allocate VEXA_SERVICE_CONF_PORT! " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            VLIBServiceConfPortFree(head);
            return -1;
        }
        *copy = *p;
        // The struct copy brought the source's next along. Left in place, a failed allocation in
        // the next round would make the cleanup of head run on into the caller's own list.
        copy->next = nullptr;
        *tail = copy;
        tail = &copy->next;
    }
    *ppDst = head;
    return 0;
}
