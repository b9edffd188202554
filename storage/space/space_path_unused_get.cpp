// Free names of each kind: volume paths, md devices, VG paths, reuse ids
// and SSD-cache ids, skipping those the system, the spaces, the spaces
// under construction, the space meta file or the layer configuration hold.
#include <strings.h>
#include <unistd.h>

#include <set>
#include <string>

#include "space_int.h"
#include "vexa/closed_libs.h"
#include "vexa/ebox.h"
#include "vexa/vspace.h"
#include "vlibc/conf.h"

namespace {

// Every name appended counts; a source that cannot be read takes none of
// its kind, and the call still answers 0.
int VolumePathsGet(int count, VLIBC_SZ_LIST **ppList)
{
    SPACE_INFO *pVolumes = nullptr;
    if (VEXASpaceInfoEnumByType(SPACE_TYPE_VOLUME, &pVolumes) < 0) {
        VLIBC_LOG("Failed to enum volume info");
        return 0;
    }
    const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> owner(pVolumes);
    std::set<std::string> taken;
    for (const SPACE_INFO *pSpace = pVolumes; pSpace; pSpace = pSpace->pNext) {
        taken.insert(pSpace->reference);
    }
    // A model without RAID keeps the first volume for its expansion units.
    const int first = VLIBCConfSupportRaid() != 1 && VEXAEBoxIsSupported() == 1 ? 2 : 1;
    return storage::internal::FreeNamesAppend(
        "/volume%d", first, count, 64, [&](const char *szName) { return taken.count(szName) != 0; }, ppList);
}

int MdPathsGet(int count, VLIBC_SZ_LIST **ppList)
{
    vlibc::OwnedList arrays(VLIBCSzListAlloc(512));
    if (!arrays) {
        VLIBC_LOG("Failed to allocate list, errno=0x%X.\n", VLIBCErrorCodeGet());
        return 0;
    }
    if (VEXARaidPathEnum(arrays.ptr()) < 0) {
        VLIBC_LOG("Failed to enum RAID path");
        return 0;
    }
    SPACE_BUILDING *pBuilding = nullptr;
    if (VEXASpaceBuildFileGet(&pBuilding) != 0) {
        VLIBC_LOG("failed to parse building space file");
        return 0;
    }
    const vlibc::Owned<SPACE_BUILDING, VEXASpaceBuildFileObjectFree> building(pBuilding);
    const int self = static_cast<int>(getpid());
    const auto taken = [&](const char *szName) {
        if (VLIBCSzListCaseFind(arrays.get(), szName) >= 0) {
            return true;
        }
        // Another builder has claimed the name; our own claims are ours to use.
        for (const SPACE_BUILDING *b = pBuilding; b; b = b->pNext) {
            if (b->pid != self && strcasecmp(b->path, szName) == 0) {
                return true;
            }
        }
        return false;
    };
    return storage::internal::FreeNamesAppend("/dev/md%d", 2, count, 64, taken, ppList);
}

int ReuseIdsGet(int count, VLIBC_SZ_LIST **ppList)
{
    std::set<std::string> taken;
    if (!storage::internal::MetaReuseIdsGet(&taken)) {
        VLIBC_LOG("Failed to enum space meta");
        return 0;
    }
    return storage::internal::FreeNamesAppend(
        "reuse_%d", 1, count, 128, [&](const char *szId) { return taken.count(szId) != 0; }, ppList);
}

int SsdCacheIdsGet(int count, VLIBC_SZ_LIST **ppList)
{
    VSPACE_CONF *pTable = nullptr;
    if (VEXAVirtualSpaceConfEnum(&pTable) < 0) {
        VLIBC_LOG("Fail to enum virtual space conf. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return 0;
    }
    const vlibc::Owned<VSPACE_CONF, VEXAVirtualSpaceConfFree> table(pTable);
    // The SSD-cache layer's configuration lists the ids of the caches its
    // library has stored. Without it nothing tells which ids are taken, and
    // an id handed out twice would let a new cache take an existing one's
    // place.
    const FLASHCACHE_CONFIG *pCache = nullptr;
    for (const VSPACE_CONF *pPair = pTable; pPair->kind != 0; ++pPair) {
        if (pPair->kind == VSPACE_KIND_FCACHE) {
            pCache = static_cast<const FLASHCACHE_CONFIG *>(pPair->pConfig);
        }
    }
    if (!pCache) {
        VLIBC_LOG("No configuration of the SSD cache layer, no SSD cache id is free");
        return 0;
    }
    std::set<std::string> taken;
    for (char *const *pp = pCache->ppszCacheIds; pp && *pp; ++pp) {
        taken.insert(*pp);
    }
    return storage::internal::FreeNamesAppend(
        "ssd_%d", 1, count, 64, [&](const char *szId) { return taken.count(szId) != 0; }, ppList);
}

} // namespace

int VEXASpacePathUnusedGet(int kind, int count, VLIBC_SZ_LIST **ppList)
{
    if (!ppList || !*ppList) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if ((kind == SPACE_UNUSED_VOLUME_PATH || kind == SPACE_UNUSED_MD_PATH) && count <= 0) {
        VLIBC_LOG("Bad parameters, pathCount: %d", count);
        return 0;
    }
    if (count <= 0 && kind >= SPACE_UNUSED_VOLUME_PATH && kind <= SPACE_UNUSED_SSD_CACHE_ID) {
        return 0;
    }
    switch (kind) {
    case SPACE_UNUSED_VOLUME_PATH:
        return VolumePathsGet(count, ppList);
    case SPACE_UNUSED_MD_PATH:
        return MdPathsGet(count, ppList);
    case SPACE_UNUSED_VG_PATH:
        return VEXASpaceVgPathUnusedGet(1, count, ppList);
    case SPACE_UNUSED_HIGH_VG_PATH:
        return VEXASpaceVgPathUnusedGet(1000, count, ppList);
    case SPACE_UNUSED_REUSE_ID:
        return ReuseIdsGet(count, ppList);
    case SPACE_UNUSED_SSD_CACHE_ID:
        return SsdCacheIdsGet(count, ppList);
    default:
        VLIBC_LOG("Bad parameters: type=%d", kind);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
}
