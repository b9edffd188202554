// The live list of storage spaces: the spaces of the map made live, the
// spaces under construction from their building files, merged, filtered,
// with their layer devices.
#include <cstdlib>
#include <cstring>
#include <string>

#include "space_int.h"
#include "vexa/disk.h"
#include "vexa/fs.h"
#include "vexa/vspace.h"
#include "vlibc/conf.h"
#include "vlibc/error_state.h"

using namespace storage::internal;

namespace {

using SpaceList = vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree>;

bool Matches(const SPACE_FILTER *pFilter, const SPACE_INFO *pSpace)
{
    return !pFilter || VEXASpaceFilterMatch(pFilter, pSpace) == 1;
}

// Puts the record at the tail through the tail link, keeping the order.
void Append(SPACE_INFO ***pppTail, SPACE_INFO *pSpace)
{
    pSpace->pNext = nullptr;
    **pppTail = pSpace;
    *pppTail = &pSpace->pNext;
}

// One more holder of a copy that the records of a pool share.
void Share(LVM_VG_INFO *pVg, RAID_LIST *pRaid)
{
    ++pVg->useCount;
    ++pRaid->useCount;
}

// A pool of the map: one record per LV that matches the filter, then the
// pool itself when it matches. All share the derived pool's VG copy and
// arrays, so the arrays are read from the kernel once per pool.
void PoolAdd(const SPACE_INFO &mapPool, const SPACE_FILTER *pFilter, SPACE_INFO ***pppTail)
{
    SpaceList pool(VEXASpaceInfoDerive(&mapPool, 0));
    if (!pool) {
        return;
    }
    LVM_VG_INFO *pVg = pool->pVgInfo;
    RAID_LIST *pRaid = pool->pRaidList;
    if (!pVg || !pRaid) {
        // The map writer always writes both; a pool without them is not one.
        return;
    }
    for (const LVM_LV_INFO *pLv = pVg->pLvList; pLv; pLv = pLv->pNext) {
        SPACE_INFO *pLvSpace = VEXASpaceInfoDerive(pool.get(), 1);
        if (!pLvSpace) {
            continue;
        }
        pLvSpace->spaceType = pLv->kind == LVM_LV_KIND_LUN ? SPACE_TYPE_LUN : SPACE_TYPE_VOLUME;
        pLvSpace->size = pLv->size;
        if (!vlibc::FormatInto(pLvSpace->reference, sizeof(pLvSpace->reference), "%s", pLv->reference) ||
            !vlibc::FormatInto(pLvSpace->path, sizeof(pLvSpace->path), "%s", pLv->path)) {
            VLIBC_LOG("Too long LV path or reference: %s", pLv->path);
            std::free(pLvSpace);
            continue;
        }
        // The filter tests the VG and arrays: lend them before asking.
        pLvSpace->pVgInfo = pVg;
        pLvSpace->pRaidList = pRaid;
        if (!Matches(pFilter, pLvSpace)) {
            std::free(pLvSpace);
            continue;
        }
        Share(pVg, pRaid);
        Append(pppTail, pLvSpace);
    }
    if (Matches(pFilter, pool.get())) {
        Append(pppTail, pool.release());
    }
}

// The map's spaces, made live, in map order.
int MapSpacesAdd(const SPACE_FILTER *pFilter, SPACE_INFO ***pppTail)
{
    SPACE_INFO *pMap = nullptr;
    if (VEXASpaceMapFileParse(kSpaceMapPath, &pMap) < 0) {
        VLIBC_LOG("failed to parse spaces of %s", kSpaceMapPath);
        return -1;
    }
    const SpaceList map(pMap);
    for (const SPACE_INFO *pSpace = pMap; pSpace; pSpace = pSpace->pNext) {
        switch (pSpace->spaceType) {
        case SPACE_TYPE_VOLUME:
        case SPACE_TYPE_LUN:
        case SPACE_TYPE_SSD_CACHE:
        case SPACE_TYPE_UNUSED:
            if (SPACE_INFO *pLive = VEXASpaceInfoDerive(pSpace, 0)) {
                if (Matches(pFilter, pLive)) {
                    Append(pppTail, pLive);
                } else {
                    VEXASpaceInfoListFree(pLive);
                }
            }
            break;
        case SPACE_TYPE_POOL:
            PoolAdd(*pSpace, pFilter, pppTail);
            break;
        default:
            VLIBC_LOG("bad space type: %s(%d) ", pSpace->path, pSpace->spaceType);
            break;
        }
    }
    return 0;
}

bool CopyText(char *dst, int cbDst, const char *src)
{
    return vlibc::FormatInto(dst, cbDst, "%s", src);
}

// The progress a building file's step points to.
void BuildingProgressGet(const SPACE_BUILDING &b, SPACE_INFO &space)
{
    const VLIBC_SZ_LIST *pDevices = b.pBuildingDevices;
    if (!pDevices || pDevices->count == 0) {
        return;
    }
    const char *first = VLIBCSzListGet(pDevices, 0);
    uint64_t done = 0;
    uint64_t total = 0;
    const int step = b.step;
    if (step == kBuildStepDiskCopy) {
        // The disk copies of the first item, one disk after another.
        std::string item = first;
        std::size_t at = 0;
        while (at <= item.size()) {
            const std::size_t space = item.find(' ', at);
            const std::string disk = item.substr(at, space == std::string::npos ? std::string::npos : space - at);
            uint64_t copied = 0;
            uint64_t all = 0;
            if (!disk.empty() && VEXADiskDdStatusGet(disk.c_str(), &copied, &all) == 0) {
                done += copied;
                total += all;
            }
            if (space == std::string::npos) {
                break;
            }
            at = space + 1;
        }
    } else if (step >= kBuildStepRaidSyncFirst && step <= kBuildStepRaidSyncLast) {
        if (VEXARaidRebuildProgressCalculate(pDevices, &done, &total) != 0) {
            VLIBC_LOG("Failed to get RAID building status");
            done = total = 0;
        }
    } else if (step == kBuildStepMkfs) {
        unsigned long long d = 0;
        unsigned long long t = 0;
        if (VEXAFSMkfsStatusGet(first, &d, &t) == 0) {
            done = d;
            total = t;
        }
    } else if (step == kBuildStepExpand) {
        float percent = 0;
        if (VEXAFSExpandProgress(first, &percent) == 0) {
            done = percent > 0 ? static_cast<uint64_t>(percent) : 0;
            total = 100;
        }
    } else if (step >= kBuildStepMarkFirst && step <= kBuildStepMarkLast) {
        done = 1;
    }
    space.progressDone = done;
    space.progressTotal = total;
}

// The one array a space being created will have, as its file describes it.
bool BuildingArraySet(const SPACE_BUILDING &b, SPACE_INFO &space)
{
    vlibc::Owned<RAID_INFO, VEXARaidInfoFree> pRaid(VEXARaidInfoAlloc());
    if (!pRaid) {
        VLIBC_LOG("failed to alloc RAID info");
        return false;
    }
    const int disks = b.pDisks ? b.pDisks->count : 0;
    pRaid->level = b.raidLevel;
    pRaid->raidDisks = b.isAddSpare && disks > 0 ? disks - 1 : disks;
    RAID_DISK **ppTail = &pRaid->pDisks;
    for (int i = 0; i < disks; ++i) {
        RAID_DISK *pDisk = VEXARaidDiskListAlloc();
        if (!pDisk) {
            VLIBC_LOG("failed to alloc, errno=%m");
            return false;
        }
        *ppTail = pDisk;
        ppTail = &pDisk->pNext;
        CopyText(pDisk->path, sizeof(pDisk->path), VLIBCSzListGet(b.pDisks, i));
        pDisk->slot = i;
        pDisk->status = b.isAddSpare && i == disks - 1 ? RAID_DISK_HOT_SPARE : RAID_DISK_IN_SYNC;
    }
    if (VEXARaidListPush(&space.pRaidList, pRaid.get()) != 0) {
        VLIBC_LOG("failed to alloc, errno=%m");
        return false;
    }
    pRaid.release();
    return true;
}

SPACE_INFO *BuildingSpaceMake(const SPACE_BUILDING &b)
{
    SpaceList pSpace(static_cast<SPACE_INFO *>(std::calloc(1, sizeof(SPACE_INFO))));
    if (!pSpace) {
        VLIBC_LOG("Failed to alloc for space '%s'(type: '%d'). errno=%m", b.path, b.spaceType);
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    SPACE_INFO &space = *pSpace.get();
    space.buildState = SPACE_BUILD_BUILDING;
    space.spaceType = b.spaceType;
    space.deviceType = b.deviceType;
    bool fits = true;
    switch (b.spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_LUN:
        fits = CopyText(space.reference, sizeof(space.reference), b.path) &&
               CopyText(space.devicePath, sizeof(space.devicePath), b.poolPath);
        if (fits && VLIBCConfSupportRaidGroup() == 1) {
            fits = CopyText(space.path, sizeof(space.path), b.poolPath);
        }
        break;
    case SPACE_TYPE_POOL:
    case SPACE_TYPE_UNUSED:
        fits = CopyText(space.path, sizeof(space.path), b.path) &&
               CopyText(space.devicePath, sizeof(space.devicePath), b.path);
        break;
    case SPACE_TYPE_SSD_CACHE:
        fits = CopyText(space.path, sizeof(space.path), b.path);
        break;
    default:
        break;
    }
    if (!fits) {
        VLIBC_LOG("Too long path of building space '%s'", b.path);
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return nullptr;
    }
    space.statusFlags = BuildTaskIsCreation(b.buildTask) ? SPACE_STATUS_CREATING : 0;
    space.task = b.buildTask;
    space.step = b.step;
    space.builderPid = b.pid;
    BuildingProgressGet(b, space);
    if (b.buildTask == kBuildTaskNewArray &&
        (b.deviceType == SPACE_DEVICE_MULTI_ARRAY || b.deviceType == SPACE_DEVICE_ARRAY ||
         b.deviceType == SPACE_DEVICE_PARTITION3_VG)) {
        if (!BuildingArraySet(b, space)) {
            return nullptr;
        }
    }
    return pSpace.release();
}

// The building files as space records, in the reader's order.
int BuildingSpacesGet(SpaceList &building)
{
    SPACE_BUILDING *pFiles = nullptr;
    if (VEXASpaceBuildFileGet(&pFiles) != 0) {
        VLIBC_LOG("failed to parse building space file");
        return -1;
    }
    const vlibc::Owned<SPACE_BUILDING, VEXASpaceBuildFileObjectFree> files(pFiles);
    SPACE_INFO *pHead = nullptr;
    SPACE_INFO **ppTail = &pHead;
    for (const SPACE_BUILDING *b = pFiles; b; b = b->pNext) {
        if (SPACE_INFO *pSpace = BuildingSpaceMake(*b)) {
            Append(&ppTail, pSpace);
        }
    }
    building.reset(pHead);
    return 0;
}

// The building state joins the spaces of the map it belongs to; spaces not
// yet in the map are listed from their files.
void BuildingMerge(SPACE_INFO *pMap, SPACE_INFO ***pppTail, SpaceList &building)
{
    for (const SPACE_INFO *b = building.get(); b; b = b->pNext) {
        for (SPACE_INFO *m = pMap; m; m = m->pNext) {
            if ((m->spaceType == SPACE_TYPE_POOL && VEXASpaceInfoIsSame(b, m)) ||
                std::strcmp(b->path, m->devicePath) == 0) {
                VEXASpaceBuildStatusMerge(m, b);
            }
        }
    }
    for (const SPACE_INFO *b = building.get(); b; b = b->pNext) {
        for (SPACE_INFO *m = pMap; m; m = m->pNext) {
            if (m->spaceType != SPACE_TYPE_POOL && VEXASpaceInfoIsSame(b, m)) {
                VEXASpaceBuildStatusMerge(m, b);
            }
        }
    }
    // A volume being cached passes its state to its SSD cache, which knows
    // it by its UUID.
    for (const SPACE_INFO *v = pMap; v; v = v->pNext) {
        if ((v->spaceType != SPACE_TYPE_VOLUME && v->spaceType != SPACE_TYPE_LUN) || !BuildTaskPassesToCache(v->task)) {
            continue;
        }
        const vlibc::UniqueMalloc<char> uuid(VEXASpaceUuidGet(v));
        if (!uuid) {
            continue;
        }
        for (SPACE_INFO *c = pMap; c; c = c->pNext) {
            if (c->spaceType == SPACE_TYPE_SSD_CACHE && std::strcmp(c->reference, uuid.get()) == 0) {
                VEXASpaceBuildStatusMerge(c, v);
                break;
            }
        }
    }
    // Only the map's records count as mapped, not the building records
    // already moved behind them.
    const SPACE_INFO *pMapEnd = nullptr;
    SPACE_INFO *pRest = building.release();
    while (pRest) {
        SPACE_INFO *b = pRest;
        pRest = b->pNext;
        bool mapped = false;
        for (const SPACE_INFO *m = pMap; m && m != pMapEnd && !mapped; m = m->pNext) {
            mapped = VEXASpaceInfoIsSame(b, m) == 1;
        }
        if (BuildTaskListsUnmapped(b->task) && !mapped) {
            Append(pppTail, b);
            if (!pMapEnd) {
                pMapEnd = b;
            }
        } else {
            b->pNext = nullptr;
            VEXASpaceInfoListFree(b);
        }
    }
}

} // namespace

int VEXASpaceInfoEnum(const SPACE_FILTER *pFilter, SPACE_INFO **ppList)
{
    if (!ppList || *ppList) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // A layer device (an SSD cache, a snapshot origin) stands for the space
    // it sits on: select by that space's own path.
    SPACE_FILTER local{};
    char basePath[128] = "";
    if (pFilter) {
        local = *pFilter;
        if (pFilter->szPath) {
            const int saved = VLIBCErrorCodeGet();
            if (VEXAVirtualSpaceLayerSpacepathGet(pFilter->szPath, basePath, sizeof(basePath)) == 0) {
                local.szPath = basePath;
            } else {
                VLIBCErrorSet(saved, VLIBCErrorFileGet(), VLIBCErrorLineGet());
            }
        }
        pFilter = &local;
    }

    // The list grows at its tail through ppTail; it is released whole on
    // every failure.
    SPACE_INFO *pHead = nullptr;
    SPACE_INFO **ppTail = &pHead;
    if (MapSpacesAdd(pFilter, &ppTail) != 0) {
        VEXASpaceInfoListFree(pHead);
        VLIBC_LOG("Failed to enum spaces from mapping file");
        return -1;
    }
    SpaceList building;
    if (BuildingSpacesGet(building) != 0) {
        VEXASpaceInfoListFree(pHead);
        VLIBC_LOG("Failed to enum spaces from building file");
        return -1;
    }
    BuildingMerge(pHead, &ppTail, building);

    // The merged state can change what the filter says.
    int count = 0;
    SPACE_INFO *pKept = nullptr;
    SPACE_INFO **ppKept = &pKept;
    while (pHead) {
        SPACE_INFO *pSpace = pHead;
        pHead = pSpace->pNext;
        if (Matches(pFilter, pSpace)) {
            Append(&ppKept, pSpace);
            ++count;
        } else {
            pSpace->pNext = nullptr;
            VEXASpaceInfoListFree(pSpace);
        }
    }
    for (SPACE_INFO *pSpace = pKept; pSpace; pSpace = pSpace->pNext) {
        if (VEXAVirtualSpaceInfoCheck(pSpace) != 0) {
            VLIBC_LOG("failed to check virtual space. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        }
    }
    *ppList = pKept;
    return count;
}

int VEXASpaceInfoEnumByType(int typeMask, SPACE_INFO **ppList)
{
    SPACE_FILTER filter{};
    filter.pSpaceTypeMask = &typeMask;
    return VEXASpaceInfoEnum(&filter, ppList);
}
