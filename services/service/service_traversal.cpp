// Everything a service requires, directly or not, requirements first.
#include "service_int.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServiceTraversal(const char *szService, VLIBC_SZ_LIST **ppList)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);
    VLIBC_CHECK_ARG(NULL != *ppList, -1);
    return ServiceWalk(szService, ServiceWalkDirection::Required, ppList);
}
