// The virtual-host records: each owns its two strings.
#include <cstdlib>

#include "vexa/vhost.h"
#include "vlibc/log.h"

// The record starts zeroed by calloc, so both strings and next are null and VHostInfoFree can take
// a half-filled one; null is returned when memory runs out.
extern "C" VEXA_VHOST_INFO *VHostInfoAlloc(void)
{
    auto *info = static_cast<VEXA_VHOST_INFO *>(calloc(1, sizeof(VEXA_VHOST_INFO)));
    if (!info) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        VLIBC_LOG("Failed to malloc.");
    }
    return info;
}

extern "C" void VHostInfoFree(VEXA_VHOST_INFO *pInfo)
{
    if (!pInfo) {
        return;
    }
    free(pInfo->szServerName);
    free(pInfo->szDocRoot);
    free(pInfo);
}

extern "C" void VHostInfoListFree(VEXA_VHOST_INFO *pList)
{
    while (pList) {
        // The next pointer is read before the record that holds it is freed.
        VEXA_VHOST_INFO *next = pList->next;
        VHostInfoFree(pList);
        pList = next;
    }
}
