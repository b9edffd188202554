// The services that conflict with any service of a set. A set that holds
// one of its own conflicts cannot be started at all.
#include <cstdio>

#include "service_int.h"
#include "vexa/servicecfg.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServiceConflictServGet(const VLIBC_SZ_LIST *pSet, VLIBC_SZ_LIST **ppConflict)
{
    VLIBC_CHECK_ARG(((void *)0) != pSet, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppConflict, -1);
    VLIBC_CHECK_ARG(NULL != *ppConflict, -1);
    for (int i = 0; i < pSet->count; ++i) {
        if (VLIBServicecfgConfigInfoGet(VLIBCSzListGet(pSet, i), VEXA_SERVICECFG_CONFLICT, ppConflict) != 0) {
            return -1;
        }
    }
    // Set members found among the conflicts go into a list of their own, because *ppConflict is
    // still being scanned here and is emptied before they are written back. With the set {a, b}
    // and a in conflict with b, this list gets b, and the call returns -1 with only b in
    // *ppConflict.
    vlibc::OwnedList inside = ServiceListNew();
    if (!inside) {
        return -1;
    }
    for (int i = 0; i < (*ppConflict)->count; ++i) {
        const char *name = VLIBCSzListGet(*ppConflict, i);
        if (VLIBCSzListFind(pSet, name) >= 0 && ServiceListAdd(inside.ptr(), name) != 0) {
            return -1;
        }
    }
    // Success leaves in *ppConflict the conflicts gathered above, none of which belongs to the
    // set.
    if (inside.get()->count == 0) {
        return 0;
    }
    printf("conflict and dependency error\n");
    fflush(stdout);
    VLIBCSzListReset(*ppConflict);
    for (int i = 0; i < inside.get()->count; ++i) {
        if (VLIBCSzListPush(ppConflict, VLIBCSzListGet(inside.get(), i)) < 0) {
            return -1;
        }
    }
    VLIBC_ERR(VEXA_ERR_SERVICE_CONFLICT_IN_SET);
    return -1;
}
