// Whether the volumes, shares and custom reasons that the services of a
// set need are all available.
#include "service_int.h"
#include "vexa/servicecfg.h"
#include "vlibc/log.h"

using namespace services::internal;

namespace {

constexpr int kResourceTypes[] = {VEXA_SERVICE_RESOURCE_VOLUME, VEXA_SERVICE_RESOURCE_SHARE,
                                  VEXA_SERVICE_RESOURCE_CUSTOM};

// 1 when every resource of the list is available, 0 when not, -1. With an
// unavailable list every missing one is named; without, the first ends it.
int CheckList(int type, const VLIBC_SZ_LIST *pNames, VLIBC_SZ_LIST **ppUnavailable)
{
    int all = 1;
    for (int i = 0; i < pNames->count; ++i) {
        const char *name = VLIBCSzListGet(pNames, i);
        if (VLIBServiceResourceCheck(type, name) == 1) {
            continue;
        }
        all = 0;
        if (!ppUnavailable) {
            break;
        }
        if (ServiceListAdd(ppUnavailable, name) != 0) {
            return -1;
        }
    }
    return all;
}

} // namespace

int VLIBServiceResourceTraversal(const VLIBC_SZ_LIST *pSet, int mask, VLIBC_SZ_LIST **ppUnavailable)
{
    VLIBC_CHECK_ARG(((void *)0) != pSet, -1);
    VLIBC_CHECK_ARG(0 == (mask & ~VEXA_SERVICE_RESOURCE_ALL), -1);
    VLIBC_CHECK_ARG(((void *)0) == ppUnavailable || NULL != *ppUnavailable, -1);
    int all = 1;
    for (const int type : kResourceTypes) {
        if (!(mask & type)) {
            continue;
        }
        vlibc::OwnedList names = ServiceListNew();
        if (!names) {
            return -1;
        }
        for (int i = 0; i < pSet->count; ++i) {
            if (VLIBServicecfgConfigInfoGet(VLIBCSzListGet(pSet, i), type, names.ptr()) != 0) {
                return -1;
            }
        }
        const int checked = CheckList(type, names.get(), ppUnavailable);
        if (checked < 0) {
            return -1;
        }
        all &= checked;
    }
    return all;
}
