/*
 * Reads the HTTP file and then the HTTPS file into one local list, which joins the caller's list
 * only when both reads succeed.
 */
#include "vexa/vhost.h"
#include "vhost_int.h"
#include "vlibc/log.h"

using namespace services::internal;

extern "C" int VLIBVHostInfoGetAll(VEXA_VHOST_INFO **ppList)
{
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);
    VEXA_VHOST_INFO *hosts = nullptr;
    const int http = VLIBVHostInfoGet(kVHostHttpFile, 0, &hosts);
    if (http < 0) {
        return -1;
    }
    const int https = VLIBVHostInfoGet(kVHostHttpsFile, 1, &hosts);
    if (https < 0) {
        // The hosts of the first file are still owned here.
        VHostInfoListFree(hosts);
        return -1;
    }
    VHostInfoAppend(ppList, hosts);
    return http + https;
}
