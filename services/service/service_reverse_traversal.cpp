// Every service that requires a service, directly or not, the farthest
// first: the order in which they must stop before it.
#include "service_int.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServiceReverseTraversal(const char *szService, VLIBC_SZ_LIST **ppList)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);
    VLIBC_CHECK_ARG(NULL != *ppList, -1);
    return ServiceWalk(szService, ServiceWalkDirection::Dependents, ppList);
}
