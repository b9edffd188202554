// SSD caches: the loader of the closed SSD-cache library (opened on the
// first lookup through a handle, a function looked up by name), the
// preparation of SSDs for a cache, the cache settings and the evaluation of
// how large a cache the appliance's memory allows.
#pragma once

#include <stdint.h>

#include "vexa/closed_libs.h"
#include "vlibc/list.h"

// Error codes of the SSD-cache functions beyond core's (vlibc/error.h).
enum : int {
    VEXA_ERR_SSDCACHE_LIBRARY = 0x8000, // a function of the library cannot be looked up or failed
};

extern "C" {

// The function szFunc of the library szLibPath: the library is opened
// when *ppHandle is empty and then kept in it. NULL when it cannot be had
// (*ppHandle left as it was).
void *VEXASpaceDlSymGet(void **ppHandle, const char *szLibPath, const char *szFunc);
// Closes a library opened by VEXASpaceDlSymGet; an empty handle is nothing.
void VEXASpaceDlClose(void *pHandle);

// Takes each disk of the list out of the system arrays and the swap list,
// deletes its partitions and makes its cache partition: 0 with the list of
// the cache partitions made in *ppList; -1.
int VEXASpaceSsdCacheDiskInit(const VLIBC_SZ_LIST *pDisks, VLIBC_SZ_LIST **ppList);

// The decimal value of the key in "/etc/vexainfo.conf" in *pllValue; the
// default when the key is missing, unreadable or reads as 0: 0; -1 for a
// missing argument.
int VEXASpaceSsdCacheConfGet(const char *szKey, long long llDefault, long long *pllValue);

// 0 with the largest cache size in bytes the memory allows and *pAllowed 1,
// or with 0 and 0 when the memory allows no cache of the minimum size; -1.
int VEXASpaceSsdCacheSizeEvaluate(uint64_t *pullCacheSize, int *pAllowed);

}
