// Loading a space's SSD cache from its configuration: the SSD-cache space
// that holds it found by UUID, its member disks and usability stored in
// the configuration, then the existing cache loaded, or a new one built
// sized by the SSDs, the cached device and the memory.
#include <cstdlib>
#include <cstring>
#include <string>

#include "flashcache_int.h"
#include "vexa/disk.h"
#include "vexa/raid.h"
#include "vexa/space.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/owner.h"

namespace {

using namespace storage::internal;

// The SSD-cache space whose UUID is the configuration's, in the list.
const SPACE_INFO *SsdSpaceOf(const SPACE_INFO *pList, const char *szUuid)
{
    for (const SPACE_INFO *p = pList; p && szUuid; p = p->pNext) {
        const vlibc::UniqueMalloc<char> uuid(VEXASpaceUuidGet(p));
        if (uuid && std::strcmp(uuid.get(), szUuid) == 0) {
            return p;
        }
    }
    return nullptr;
}

// The array's members as "container-position" items joined with ",": 0,
// -1.
int MemberDisks(const RAID_INFO *pRaid, std::string *pText)
{
    for (const RAID_DISK *p = pRaid->pDisks; p; p = p->pNext) {
        char disk[512] = "";
        if (VEXADiskPartitionNumGet(p->path, disk, sizeof(disk)) < 0) {
            VLIBC_LOG("Fail to remove partition number of [%s]. " VLIBC_ERR_SUFFIX, p->path, VLIBC_ERR_ARGS);
            return -1;
        }
        DISK_TOPOLOGY topology{};
        if (VEXADiskPathParse(disk, &topology) != 0) {
            VLIBC_LOG("Failed to get disk info. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return -1;
        }
        int container = 0;
        int index = 0;
        if (VEXADiskCnrIdxShiftGet(&topology, disk, &container, &index) != 0) {
            VLIBC_LOG("Failed to get the disk location. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return -1;
        }
        char item[64];
        std::snprintf(item, sizeof(item), "%u-%u", static_cast<unsigned>(container), static_cast<unsigned>(index));
        if (!pText->empty()) {
            *pText += ",";
        }
        *pText += item;
    }
    return 0;
}

// A device's size in KiB: 0, -1.
int SizeKiB(const char *szDevice, uint64_t *pKiB)
{
    uint64_t bytes = 0;
    if (!szDevice || VEXASpaceDeviceSizeGet(szDevice, &bytes) != 0) {
        VLIBC_LOG("Failed to get size of [%s] " VLIBC_ERR_SUFFIX, szDevice ? szDevice : "", VLIBC_ERR_ARGS);
        return -1;
    }
    *pKiB = bytes >> 10;
    return 0;
}

// The size of a new cache in KiB: the SSD space, bounded by the cached
// device (itself bounded by the platform's "max_cache_gb") and by what the
// memory can serve. 0 when none fits.
uint64_t NewCacheKiB(const char *szSsdDevice, const FLASHCACHE_CONFIG *pConfig)
{
    uint64_t ssd = 0;
    uint64_t bound = 0;
    if (SizeKiB(szSsdDevice, &ssd) != 0 || SizeKiB(pConfig->szSizeDevice, &bound) != 0) {
        VLIBC_LOG("Failed to get max cache size");
        return 0;
    }
    char value[64] = "";
    if (VLIBCFileGetKeyValue(vlibc::kPlatformDefaults, "max_cache_gb", value, sizeof(value), 0) > 0) {
        const uint64_t max = std::strtoull(value, nullptr, 10) << 20;
        if (max != 0 && max <= bound) {
            bound = max;
        }
    }
    if (bound != 0 && bound <= ssd) {
        ssd = bound;
    }
    uint64_t candidate = ssd;
    uint64_t memoryBytes = 0;
    int allowed = 0;
    if (VEXASpaceSsdCacheSizeEvaluate(&memoryBytes, &allowed) < 0) {
        VLIBC_LOG("Fail to evaluate cache size");
    } else if (allowed == 0) {
        VLIBC_LOG("Failed to get max cache size");
        return 0;
    } else if (memoryBytes < candidate * 1024) {
        candidate = memoryBytes >> 10;
    }
    if (candidate == 0) {
        VLIBC_LOG("Failed to get max cache size");
    }
    return candidate;
}

// A cache the library already has on the stored cache device or over the
// device under the layer; also true when that cannot be told.
bool CacheExists(SsdCacheLibrary &library, const FLASHCACHE_CONFIG *pConfig, const char *szUnder, std::string *pWhere)
{
    for (const char *device : {static_cast<const char *>(pConfig->szCacheDevice), szUnder}) {
        if (!device || !*device) {
            continue;
        }
        SsdCacheStats stats(library);
        if (stats.Get(device) != 0) {
            *pWhere = device;
            return true;
        }
    }
    return false;
}

} // namespace

int FlashCache_Load(const VSPACE_CREATE_INPUT *pInput, char *szDevice)
{
    if (!pInput || !pInput->szDevUnder || !pInput->pConfig || !szDevice) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    FLASHCACHE_CONFIG *pConfig = FlashCacheConfig(pInput->pConfig);
    SPACE_INFO *pList = nullptr;
    if (VEXASpaceInfoEnumByType(SPACE_TYPE_SSD_CACHE, &pList) <= 0) {
        VEXASpaceInfoListFree(pList);
        VLIBC_ERR(VEXA_ERR_FLASHCACHE_NO_SSD_SPACE);
        VLIBC_LOG("No SSD Cache found, " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> spaces(pList);
    const SPACE_INFO *pSsd = SsdSpaceOf(pList, pConfig->szSsdUuid);
    if (!pSsd) {
        VLIBC_ERR(VEXA_ERR_FLASHCACHE_NO_SSD_SPACE);
        VLIBC_LOG("No SSD Cache space found, UUID: %s" VLIBC_ERR_SUFFIX, pConfig->szSsdUuid ? pConfig->szSsdUuid : "",
                  VLIBC_ERR_ARGS);
        return -1;
    }
    RAID_INFO *pRaid = nullptr;
    if (VEXARaidInfoGet(pSsd->path, &pRaid) < 0) {
        VLIBC_LOG("Fail to find RAID info of [%s]. " VLIBC_ERR_SUFFIX, pSsd->path, VLIBC_ERR_ARGS);
        return -1;
    }
    const vlibc::Owned<RAID_INFO, VEXARaidInfoFree> raid(pRaid);
    if (!pRaid) {
        VLIBC_LOG("RAID info of [%s] not found", pSsd->path);
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return -1;
    }
    const bool crashed = (pRaid->status & RAID_STATUS_CRASHED) != 0;
    const bool bypass = pConfig->mode.mode == FLASHCACHE_MODE_CRASHED;
    pConfig->usable = !crashed && !bypass ? 1 : 0;
    std::string disks;
    if (MemberDisks(pRaid, &disks) != 0) {
        return -1;
    }
    char *copy = strdup(disks.c_str());
    if (!copy) {
        VLIBC_LOG("Fail to join new disk list. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    std::free(pConfig->szSsdDisks);
    pConfig->szSsdDisks = copy;

    SsdCacheLibrary library;
    auto *configSet = library.Get<VEXA_FLASHCACHE_CONFIG_SET>("VEXAFlashCacheConfigSet");
    if (!configSet) {
        return -1;
    }
    if (configSet(pConfig) < 0) {
        VLIBC_LOG("Fail to set cache config of [%s]", FlashCacheConfigName(pConfig));
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    if (!pConfig->usable) {
        VLIBC_LOG("SSD cache crashed (RAID status [%s], cache mode [%s]), skip loading", crashed ? "crashed" : "other",
                  bypass ? "bypass" : "other");
        VLIBC_ERR(VLIBC_ERR_NOT_SUPPORTED);
        return -1;
    }
    char cache[128] = "";
    if (pConfig->mode.mode == FLASHCACHE_MODE_LOAD) {
        auto *load = library.Get<VEXA_FLASHCACHE_LOAD>("VEXAFlashCacheLoad");
        if (!load) {
            return -1;
        }
        if (load(pConfig->szCacheDevice, pInput->szDevUnder, cache, sizeof(cache)) < 0) {
            VLIBC_LOG("Fail to load SSD cache");
            VLIBC_ERR(VLIBC_ERR_CHILD);
            return -1;
        }
    } else {
        // A new cache over a cache that is there would write over its
        // blocks, the data not yet written back among them: a mode that
        // does not say "load" is no reason to do that.
        std::string where;
        if (CacheExists(library, pConfig, pInput->szDevUnder, &where)) {
            VLIBC_LOG("Unknown cache mode %d of [%s] with a cache on [%s], not building a new one", pConfig->mode.mode,
                      FlashCacheConfigName(pConfig), where.c_str());
            VLIBC_ERR(VLIBC_ERR_PERMISSION);
            return -1;
        }
        const uint64_t sizeKiB = NewCacheKiB(pSsd->path, pConfig);
        if (sizeKiB == 0) {
            VLIBC_ERR(VLIBC_ERR_NO_SPACE);
            return -1;
        }
        auto *create = library.Get<VEXA_FLASHCACHE_CREATE>("VEXAFlashCacheCreate");
        if (!create) {
            return -1;
        }
        FLASHCACHE_CREATE record{};
        record.szCacheDevice = pSsd->path;
        record.szDevice = pInput->szDevUnder;
        record.ullSizeKiB = sizeKiB;
        record.mode = pConfig->mode;
        if (create(&record, cache, sizeof(cache)) < 0) {
            VLIBC_LOG("failed to create flashcache on [%s] of [%s]", pInput->szDevUnder, FlashCacheConfigName(pConfig));
            VLIBC_ERR(VLIBC_ERR_CHILD);
            return -1;
        }
    }
    cache[sizeof(cache) - 1] = '\0';
    std::snprintf(szDevice, 128, "%s", cache);
    return 0;
}
