// Following a cached space whose reference path or array UUID changed:
// its stored cache configuration takes the new values, and the SSD-cache
// space's per-disk blocks the new UUID.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "flashcache_int.h"
#include "vexa/sblock.h"
#include "vexa/space.h"
#include "vexa/ssdcache.h"
#include "vlibc/owner.h"

namespace {

using namespace storage::internal;

// Replaces a text field of the library's configuration with a copy.
bool Replace(char **pField, const char *szText)
{
    // The copy is made before the old text is freed, so running out of memory leaves the field as
    // it was, and szText may even be the field's own text.
    char *copy = strdup(szText);
    if (!copy) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return false;
    }
    // The field must hold null or memory from malloc, since it is released with free.
    std::free(*pField);
    *pField = copy;
    return true;
}

// The new UUID in the blocks of the SSD-cache space that serves the space;
// failures are only logged.
void SsdBlocksTakeUuid(const SPACE_INFO *pSpace, const char *szNewUuid)
{
    const SSD_CACHE_INFO_QUERY query{
        .szSpaceDevice = pSpace->path, .szSpaceReference = nullptr, .szSsdSpacePath = nullptr};
    SPACE_INFO *pList = nullptr;
    if (VEXASpaceSsdCacheInfoGet(&query, &pList) != 0) {
        VLIBC_LOG("failed to get SSD Space by space path [%s]", pSpace->path);
        return;
    }
    // pRaid and the disk paths below point into this list, so it has to live until the blocks are
    // written.
    const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> ssd(pList);
    const vlibc::Owned<VEXA_BLOCK, VEXASpaceBlockFree> block(VEXASpaceBlockAlloc());
    if (!block) {
        VLIBC_LOG("failed to alloc SSD vexablock for space path [%s]", pSpace->path);
        return;
    }
    // Only the first array of the first space in the list is used.
    const RAID_INFO *pRaid = pList->pRaidList ? pList->pRaidList->pInfo : nullptr;
    if (!pRaid || VEXASpaceRaidBlockGet(pRaid, block.get()) != 1) {
        VLIBC_LOG("failed to get SSD vexablock of SSD space path [%s]", pList->path);
        return;
    }
    // The block was read from the array first and only this field is changed, so the write below
    // puts the other fields back as they were read. A UUID longer than the field is cut.
    std::snprintf(block->cacheUuid, sizeof(block->cacheUuid), "%s", szNewUuid);
    vlibc::OwnedList disks(VLIBCSzListAlloc(512));
    bool listed = static_cast<bool>(disks);
    // A failed push ends the loop and clears listed, so the block is never written to just some of
    // the disks.
    for (const RAID_DISK *p = pRaid->pDisks; p && listed; p = p->pNext) {
        listed = VLIBCSzListPush(disks.ptr(), p->path) >= 0;
    }
    if (!listed || VEXASpaceDiskBlockSet(disks.get(), block.get()) != 0) {
        VLIBC_LOG("failed to set SSD vexablock of SSD space path [%s]", pList->path);
    }
}

} // namespace

// Returns 0 when the change is stored or nothing here concerns the cache, and -1 on failure. The
// stored configuration is loaded, edited in memory and stored with one call; only then is the
// entry under the old UUID removed.
int FlashCache_Change(const VSPACE_LAYER_CHANGE_INPUT *pInput)
{
    if (!pInput || !pInput->pSpace || pInput->mask == 0) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // A change of anything else does not touch the cache configuration, so the library is not
    // needed.
    if (!(pInput->mask & (VSPACE_CHANGE_REFERENCE | VSPACE_CHANGE_UUID))) {
        return 0;
    }
    SPACE_INFO *pSpace = pInput->pSpace;
    SsdCacheLibrary library;
    // Each lookup runs only if the one before it succeeded, so a non-null configSet means that all
    // three functions are there.
    auto *configGet = library.Get<VEXA_FLASHCACHE_CONFIG_GET>("VEXAFlashCacheConfigGet");
    auto *confSearch = configGet ? library.Get<VEXA_FLASHCACHE_CONF_SEARCH>("VEXAFlashCacheConfSearch") : nullptr;
    auto *configSet = confSearch ? library.Get<VEXA_FLASHCACHE_CONFIG_SET>("VEXAFlashCacheConfigSet") : nullptr;
    if (!configSet) {
        return -1;
    }
    FLASHCACHE_CONFIG *pConfig = nullptr;
    if (configGet(0, &pConfig) < 0 || !pConfig) {
        VLIBC_LOG("Failed to get cache config");
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    // Freed through the library before its handle goes.
    auto release = [&library](FLASHCACHE_CONFIG *p) {
        if (auto *configFree = library.Find<VEXA_FLASHCACHE_CONFIG_FREE>("VEXAFlashCacheConfigFree")) {
            configFree(p);
        }
    };
    // Must stay declared after library: locals are destroyed in reverse order, and the release
    // needs the library still open.
    const std::unique_ptr<FLASHCACHE_CONFIG, decltype(release)> config(pConfig, release);

    // The space's stored configuration, so that the cache keeps its SSDs,
    // mode and size: a fresh object stored in its place would lose them.
    FLASHCACHE_SEARCH search = FlashCacheSearch(FLASHCACHE_SEARCH_BY_REFERENCE, pSpace->reference);
    int answer = 0;
    // Fills pConfig, the object obtained above, with the stored values. A result other than 1 ends
    // the change before anything is modified; answer is not used.
    if (confSearch(&search, pConfig, &answer) != 1) {
        VLIBC_LOG("no stored cache config of [%s]", pSpace->reference);
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return -1;
    }
    // The new path is only in memory until configSet, so a return before that leaves the stored
    // configuration unchanged.
    if (pInput->mask & VSPACE_CHANGE_REFERENCE) {
        if (!pInput->szNewReference) {
            VLIBC_LOG("bad parameters, please provide szNewReferencePath");
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            return -1;
        }
        if (!Replace(&pConfig->szReferencePath, pInput->szNewReference)) {
            return -1;
        }
    }
    bool uuidChanged = false;
    if (pInput->mask & VSPACE_CHANGE_UUID) {
        if (!pInput->szOldUuid || !pInput->szNewUuid) {
            VLIBC_LOG("bad parameters, please provide RAID UUID (old: %s, new: %s)",
                      pInput->szOldUuid ? pInput->szOldUuid : "", pInput->szNewUuid ? pInput->szNewUuid : "");
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            return -1;
        }
        // Runs before the comparison below, so the SSD blocks are written even when the
        // configuration already has the new UUID. A failure there does not stop the change.
        SsdBlocksTakeUuid(pSpace, pInput->szNewUuid);
        // A configuration without a UUID counts as different. When the new UUID is already in
        // place, uuidChanged stays false and no entry is deleted at the end.
        if (!pConfig->szSpaceUuid || std::strcmp(pConfig->szSpaceUuid, pInput->szNewUuid) != 0) {
            if (!Replace(&pConfig->szSpaceUuid, pInput->szNewUuid)) {
                return -1;
            }
            uuidChanged = true;
        }
    }
    // The new configuration is stored before the old entry is removed. If storing fails, the old
    // entry is still there.
    if (configSet(pConfig) < 0) {
        VLIBC_LOG("Fail to set cache config of [%s]", FlashCacheConfigName(pConfig));
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    // With "A" stored, old UUID "A" and new UUID "B", the configuration has just been stored with
    // "B", and the entry found by "A" is removed here.
    if (uuidChanged) {
        if (pInput->szOldUuid && *pInput->szOldUuid) {
            auto *configDelete = library.Get<VEXA_FLASHCACHE_CONFIG_DELETE>("VEXAFlashCacheConfigDelete");
            search = FlashCacheSearch(FLASHCACHE_SEARCH_BY_UUID, pInput->szOldUuid);
            // A failed removal is only logged and the function still returns 0, because the new
            // configuration is already stored.
            if (!configDelete || configDelete(&search) < 0) {
                VLIBC_LOG("failed to remove cache config by space UUID [%s]", pInput->szOldUuid);
            }
        } else {
            VLIBC_LOG("No RAID Info found");
        }
    }
    return 0;
}
