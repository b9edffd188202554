// Everything that would have to stop for a service to start: each service
// that conflicts with it or with what it requires, after the services that
// depend on that one.
#include "service_int.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServiceConflictClosureGet(const char *szService, VLIBC_SZ_LIST **ppList)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);
    VLIBC_CHECK_ARG(NULL != *ppList, -1);
    vlibc::OwnedList set = ServiceListNew();
    vlibc::OwnedList conflicts = ServiceListNew();
    if (!set || !conflicts || VLIBServiceTraversal(szService, set.ptr()) != 0 ||
        VLIBCSzListPush(set.ptr(), szService) < 0 || VLIBServiceConflictServGet(set.get(), conflicts.ptr()) != 0) {
        return -1;
    }
    for (int i = 0; i < conflicts.get()->count; ++i) {
        const char *conflict = VLIBCSzListGet(conflicts.get(), i);
        if (VLIBCSzListFind(*ppList, conflict) >= 0) {
            continue;
        }
        if (VLIBServiceReverseTraversal(conflict, ppList) != 0 || ServiceListAdd(ppList, conflict) != 0) {
            return -1;
        }
    }
    return 0;
}
