// Whether the resources of a service and of everything it requires are
// available.
#include "service_int.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServiceResourceTraversalByName(const char *szService, int mask, VLIBC_SZ_LIST **ppUnavailable)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, -1);
    vlibc::OwnedList set = ServiceListNew();
    if (!set || VLIBServiceTraversal(szService, set.ptr()) != 0 || VLIBCSzListPush(set.ptr(), szService) < 0) {
        return -1;
    }
    return VLIBServiceResourceTraversal(set.get(), mask, ppUnavailable);
}
