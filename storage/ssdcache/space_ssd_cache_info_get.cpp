// The SSD-cache space behind a cache: the cached space's cache device,
// the statistics the library keeps of it (whose first field names the
// SSD-cache space), then that space.
#include <string>

#include "ssdcache_int.h"
#include "vexa/space.h"
#include "vexa/ssdcache.h"
#include "vexa/vspace.h"
#include "vlibc/log.h"

namespace {

using namespace storage::internal;

// The path of the SSD-cache space that serves the cache device: 0, -1.
int SsdSpaceOfCache(SsdCacheLibrary &library, const char *szCache, std::string *pPath)
{
    // The statistics are freed when this function returns, so the name is copied into *pPath
    // instead of being pointed to.
    SsdCacheStats stats(library);
    const int found = stats.Get(szCache);
    if (found > 0 && stats.First() && stats.First()->szCacheName) {
        *pPath = stats.First()->szCacheName;
    }
    // The caller passes an empty string, so a path still empty here means that the entry found
    // carries no name, which fails just like no entry at all.
    if (found < 1 || pPath->empty()) {
        VLIBC_ERR(VEXA_ERR_SSDCACHE_LIBRARY);
        VLIBC_LOG("failed to get status of flashcache [%s]" VLIBC_ERR_SUFFIX, szCache, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

} // namespace

// A space device or reference takes precedence; szSsdSpacePath is used only when both are null. On
// success the caller owns *ppList. Failures before the enumeration leave *ppList untouched, so it
// should be set to null beforehand.
int VEXASpaceSsdCacheInfoGet(const SSD_CACHE_INFO_QUERY *pQuery, SPACE_INFO **ppList)
{
    VLIBC_CHECK_ARG(((void *)0) != pQuery, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);
    VLIBC_CHECK_ARG(pQuery->szSpaceDevice || pQuery->szSpaceReference || pQuery->szSsdSpacePath, -1);

    std::string ssdPath;
    if (pQuery->szSpaceDevice || pQuery->szSpaceReference) {
        const VSPACE_LAYER_FILTER filter{.szReference = pQuery->szSpaceReference, .szDevice = pQuery->szSpaceDevice};
        char cache[128] = "";
        if (VEXAVirtualSpaceLayerPathGet(&filter, VSPACE_KIND_FCACHE, cache, sizeof(cache)) != 0) {
            VLIBC_LOG("failed to get layer path of [%s] or [%s]" VLIBC_ERR_SUFFIX,
                      pQuery->szSpaceDevice ? pQuery->szSpaceDevice : "",
                      pQuery->szSpaceReference ? pQuery->szSpaceReference : "", VLIBC_ERR_ARGS);
            return -1;
        }
        SsdCacheLibrary library;
        if (SsdSpaceOfCache(library, cache, &ssdPath) != 0) {
            return -1;
        }
    } else {
        ssdPath = pQuery->szSsdSpacePath;
    }
    // The filter only points into ssdPath, which therefore has to stay unchanged until the
    // enumeration is over.
    SPACE_FILTER filter{};
    filter.szPath = ssdPath.c_str();
    const int count = VEXASpaceInfoEnum(&filter, ppList);
    // No match counts as a failure too, and the list is freed and nulled so that the caller has
    // nothing to release after -1.
    if (count < 1) {
        VLIBC_LOG("failed to get SSD space [%s] of flashcache, ret=%d", ssdPath.c_str(), count);
        VEXASpaceInfoListFree(*ppList);
        *ppList = nullptr;
        // Only the empty result gets its error code here; for a negative count none is set.
        if (count == 0) {
            VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        }
        return -1;
    }
    return 0;
}
