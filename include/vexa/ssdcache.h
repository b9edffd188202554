// SSD caches: the loader of the closed SSD-cache library (opened on the
// first lookup through a handle, a function looked up by name), the
// preparation of SSDs for a cache, the cache settings and the evaluation of
// how large a cache the appliance's memory allows.
#pragma once

#include <stdint.h>

#include "vexa/closed_libs.h"
#include "vexa/space.h"
#include "vlibc/list.h"

// Error codes of the SSD-cache functions beyond core's (vlibc/error_state.h).
enum : int {
    VEXA_ERR_SSDCACHE_LIBRARY = 0x8000, // a function of the library cannot be looked up or failed
};

extern "C" {

// Which SSD-cache space to look up: the one serving a cached space, named
// by its base device (the SPACE item of its layer entry) or its reference,
// or the SSD-cache space itself by its path. At least one must be set.
typedef struct _tag_SSD_CACHE_INFO_QUERY {
    const char *szSpaceDevice;
    const char *szSpaceReference;
    const char *szSsdSpacePath;
} SSD_CACHE_INFO_QUERY;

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

// 0 with the SSD-cache space of the query in a new list at *ppList (empty
// on entry; VEXASpaceInfoListFree), or -1.
int VEXASpaceSsdCacheInfoGet(const SSD_CACHE_INFO_QUERY *pQuery, SPACE_INFO **ppList);

// The decimal value of the key in "/etc/vexainfo.conf" in *pllValue; the
// default when the key is missing, unreadable or reads as 0: 0; -1 for a
// missing argument.
int VEXASpaceSsdCacheConfGet(const char *szKey, long long llDefault, long long *pllValue);

// 0 with the largest cache size in bytes the memory allows and *pAllowed 1,
// or with 0 and 0 when the memory allows no cache of the minimum size; -1.
int VEXASpaceSsdCacheSizeEvaluate(uint64_t *pullCacheSize, int *pAllowed);
}
