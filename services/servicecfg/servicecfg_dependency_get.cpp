// What the engine needs to start a service: everything it requires, found
// with its resources available, and what conflicts with any of them.
#include "servicecfg_int.h"
#include "vexa/service.h"
#include "vlibc/log.h"

int VLIBServicecfgDependencyGet(const char *szService, VLIBC_SZ_LIST **ppRequired, VLIBC_SZ_LIST **ppConflict)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppRequired, -1);
    VLIBC_CHECK_ARG(NULL != *ppRequired, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppConflict, -1);
    VLIBC_CHECK_ARG(NULL != *ppConflict, -1);

    if (VLIBServiceTraversal(szService, ppRequired) != 0) {
        return -1;
    }
    // The service's own resources count as much as those of its
    // requirements; custom reasons are never available, so a paused-by-
    // reason service does not start.
    if (VLIBCSzListPush(ppRequired, szService) < 0) {
        return -1;
    }
    const int available = VLIBServiceResourceTraversal(*ppRequired, VEXA_SERVICE_RESOURCE_ALL, nullptr);
    if (available != 1) {
        if (available == 0) {
            VLIBC_ERR(VEXA_ERR_SERVICE_RESOURCE);
        }
        return -1;
    }
    if (VLIBServiceConflictServGet(*ppRequired, ppConflict) != 0) {
        return -1;
    }
    VLIBCSzListRemoveLast(*ppRequired);
    return 0;
}
