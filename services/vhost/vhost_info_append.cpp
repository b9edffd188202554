/*
 * Joins a record, or a whole chain of them, to the end of a caller's list, in a plain form and in
 * one that reports null arguments.
 */
#include "vexa/vhost.h"
#include "vlibc/log.h"

extern "C" void VHostInfoAppend(VEXA_VHOST_INFO **ppList, VEXA_VHOST_INFO *pInfo)
{
    if (!ppList || !pInfo) {
        return;
    }
    // ppList moves from link to link, so an empty list needs no case of its own.
    while (*ppList) {
        ppList = &(*ppList)->next;
    }
    *ppList = pInfo;
}

extern "C" int VLIBVHostInfoAppend(VEXA_VHOST_INFO **ppList, VEXA_VHOST_INFO *pOther)
{
    if (!ppList || !pOther) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Bad Parameters.");
        return -1;
    }
    VHostInfoAppend(ppList, pOther);
    return 0;
}
