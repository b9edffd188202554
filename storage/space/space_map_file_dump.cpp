// Rebuilding the space map, the space meta file and a history copy from
// what the disks say: the arrays the kernel runs, the VGs the lvm2 tools
// report, the per-disk blocks and the pool meta stores.
#include <cstring>
#include <string>

#include "space_int.h"
#include "vexa/disk.h"
#include "vexa/fs.h"
#include "vexa/pool.h"
#include "vlibc/conf.h"
#include "vlibc/error_state.h"
#include "vlibc/lock.h"
#include "vlibc/rewrite.h"

namespace {

using SpaceList = vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree>;
using MetaList = vlibc::Owned<SPACE_META, VEXASpaceMetaFree>;
using VgList = vlibc::Owned<LVM_VG_SB_LIST, VEXALvmVgSbListFree>;
using RaidList = vlibc::Owned<RAID_LIST, VEXARaidListFree>;
using Block = vlibc::Owned<VEXA_BLOCK, VEXASpaceBlockFree>;

// Other programs read the map: it is readable by all, written by root.
constexpr mode_t kMapMode = 0644;
constexpr int kLockSeconds = 50;
// From this md number up the block is made by HighArrayBlock; below it, VEXASpaceRaidBlockGet
// supplies it.
constexpr int kFirstHighArray = 101;

// What one rebuild collects.
struct Collected {
    // Both lists own their records, so an early return from the rebuild frees whatever was
    // gathered up to then.
    SpaceList spaces;
    MetaList meta;
    int count = 0;

    // Takes over pSpace whatever the result: it joins the list or is freed here. Callers must not
    // use or free it after the call.
    bool Add(SPACE_INFO *pSpace)
    {
        if (VEXASpaceInfoPush(spaces.ptr(), pSpace) != 0) {
            VLIBC_LOG("Failed to push map object");
            VEXASpaceInfoListFree(pSpace);
            return false;
        }
        // Counts spaces, not arrays: a further array pushed onto a space already collected leaves
        // the number alone. This is what the rebuild returns.
        ++count;
        return true;
    }
};

// lock_space held for the whole rebuild, released on every path.
class SpaceFileLock {
public:
    bool Take()
    {
        if (VLIBCFileLock(VLIBC_LOCK_SPACE | VLIBC_LOCK_EX, kLockSeconds) != 0) {
            VLIBC_ERR(VLIBC_ERR_LOCK);
            VLIBC_LOG("Cannot lock for volume/iSCSI description file. errno=[%X]", VLIBCErrorCodeGet());
            return false;
        }
        // Set only once the lock is really taken, so that the destructor does not unlock after a
        // failed Take.
        held_ = true;
        return true;
    }
    ~SpaceFileLock()
    {
        if (held_ && VLIBCFileUnlock(VLIBC_LOCK_SPACE) != 0) {
            VLIBC_LOG("Failed to unlock for volume/iSCSI description file. errno=[%X]", VLIBCErrorCodeGet());
        }
    }

private:
    bool held_ = false;
};

// The one volume of a model without RAID: 0, or -1 when the data device
// cannot be named.
int SingleVolumeCollect(Collected *pOut)
{
    char device[128] = "";
    const bool ubi = VLIBCConfSupportUbifsVolume() == 1;
    if (ubi) {
        // The UBI name is fixed and skips the existence and file system checks that the disk
        // branch makes.
        std::snprintf(device, sizeof(device), "%s", "ubi0:volume1");
    } else if (VEXADiskFirstDataDevicePathGet(device, sizeof(device)) != 0) {
        VLIBC_LOG("unable to get data partition");
        return -1;
    } else if (VEXADiskIsExist(device) != 1 || VEXAFSTypeGetFromDisk(device) == FS_TYPE_UNKNOWN) {
        VLIBC_LOG_DEBUG("%s not exist or vexa block not found", device);
        // A missing disk or an unknown file system is no failure: nothing is added, and the
        // rebuild goes on to write its map without this volume.
        return 0;
    }
    SPACE_INFO *pSpace = VEXASpaceInfoAlloc();
    if (!pSpace) {
        VLIBC_LOG("Failed to alloc space file obj");
        return -1;
    }
    pSpace->spaceType = SPACE_TYPE_VOLUME;
    std::snprintf(pSpace->reference, sizeof(pSpace->reference), "%s", "/volume1");
    std::snprintf(pSpace->path, sizeof(pSpace->path), "%s", device);
    std::snprintf(pSpace->devicePath, sizeof(pSpace->devicePath), "%s", device);
    return pOut->Add(pSpace) ? 0 : -1;
}

// The block of an array of whole disks, which carries none on its disks:
// a volume named after its VG, or after the array.
bool HighArrayBlock(const RAID_INFO *pRaid, int n, LVM_VG_SB_LIST *pVgs, VEXA_BLOCK *pBlock)
{
    pBlock->spaceType = SPACE_TYPE_VOLUME;
    if (VLIBCSzListPush(&pBlock->pArrayUuids, pRaid->uuid) < 0) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return false;
    }
    LVM_VG_SB *pVg = nullptr;
    const LVM_VG_SB_FILTER filter = {nullptr, pRaid->path};
    // The VG is looked up by the array's path as its physical volume. A negative result is a
    // failure, while a null pVg afterwards means that no VG sits on the array and the volume is
    // named after the md number.
    if (VEXALvmVgSbListSearch(pVgs, &filter, &pVg) < 0) {
        VLIBC_LOG("Failed to search LVM sb of '%s'", pRaid->path);
        return false;
    }
    if (!pVg) {
        // The array number less 100 makes the name: /dev/md101 becomes "/volumeX1".
        std::snprintf(pBlock->reference, sizeof(pBlock->reference), "/volumeX%d", n - 100);
        return true;
    }
    pBlock->lvm = 1;
    std::snprintf(pBlock->vgPath, sizeof(pBlock->vgPath), "%s", pVg->path);
    std::snprintf(pBlock->vgUuid, sizeof(pBlock->vgUuid), "%s", pVg->uuid);
    // The designed count is taken from the physical volumes the VG has now.
    pBlock->designedPvCount = pVg->pPvList ? pVg->pPvList->count : 0;
    int vgNumber = 0;
    char tail = '\0';
    // The extra %c catches trailing text: "/dev/vg3" converts one item and yields "/volume3",
    // while "/dev/vg3a" converts two and "/dev/vgx" none, so both are refused. Nine digits at most
    // keep the number within an int.
    if (std::sscanf(pVg->path, "/dev/vg%9d%c", &vgNumber, &tail) != 1) {
        VLIBC_LOG("bad vg path: '%s'", pVg->path);
        return false;
    }
    std::snprintf(pBlock->reference, sizeof(pBlock->reference), "/volume%d", vgNumber);
    return true;
}

// The VG information of a new space from its block, with the VG's figures
// and LVs when the lvm2 tools report it.
LVM_VG_INFO *VgInfoMake(const VEXA_BLOCK *pBlock, const LVM_VG_SB *pVg)
{
    vlibc::Owned<LVM_VG_INFO, VEXALvmVgInfoFree> info(VEXALvmVgInfoAlloc());
    if (!info) {
        VLIBC_LOG("Failed to alloc LVM VG info, errno=%m");
        return nullptr;
    }
    // The precision stops the read at the end of the block's field, so the text need not be
    // terminated there.
    std::snprintf(info->path, sizeof(info->path), "%.*s", static_cast<int>(sizeof(pBlock->vgPath)), pBlock->vgPath);
    std::snprintf(info->uuid, sizeof(info->uuid), "%.*s", static_cast<int>(sizeof(pBlock->vgUuid)), pBlock->vgUuid);
    // The name is the path without its folder: "/dev/vg1" gives "vg1". Any other path leaves the
    // name unset here.
    if (std::strncmp(info->path, "/dev/", 5) == 0) {
        std::snprintf(info->name, sizeof(info->name), "%s", info->path + 5);
    }
    info->designedPvCount = pBlock->designedPvCount;
    // The VG counts as crashed until a report of it is at hand. Without pVg the result carries
    // just the block's path, UUID and designed count, with no sizes or LVs.
    info->status = LVM_VG_STATUS_CRASHED;
    if (!pVg) {
        return info.release();
    }
    info->totalSize = pVg->size;
    info->freeSize = pVg->freeSize;
    info->extentSize = pVg->extentSize;
    info->status = LVM_VG_STATUS_NORMAL;
    info->pLvList = VEXALvmLvInfoListDup(pVg->pLvList);
    for (LVM_LV_INFO *pLv = info->pLvList; pLv; pLv = pLv->pNext) {
        // The LV's reference and kind are worked out from the block, the LV name and the VG path.
        // The reference is written straight into the duplicated LV, so the reported list stays as
        // it was.
        const POOL_LV_NAME_QUERY query = {pBlock, pLv->name, info->path};
        int kind = 0;
        if (VEXASpacePoolLvNameParse(&query, pLv->reference, sizeof(pLv->reference), &kind) != 0) {
            // An LV the pool does not name is kept out of the map's lists.
            kind = 0;
        }
        pLv->kind = kind;
    }
    return info.release();
}

// A new space of the block over the array.
SPACE_INFO *SpaceMake(const RAID_INFO *pRaid, const VEXA_BLOCK *pBlock, const LVM_VG_SB *pVg)
{
    SpaceList space(VEXASpaceInfoAlloc());
    if (!space) {
        VLIBC_LOG("Failed to alloc space file obj");
        return nullptr;
    }
    // The space gets its own copy, because pRaid belongs to the enumerated list, which is freed
    // when the collection ends. Once pushed, the copy belongs to the space.
    RAID_INFO *pCopy = VEXARaidInfoDup(pRaid);
    if (!pCopy || VEXARaidListPush(&space->pRaidList, pCopy) != 0) {
        VEXARaidInfoFree(pCopy);
        VLIBC_LOG("failed to dup RAID");
        return nullptr;
    }
    space->spaceType = pBlock->spaceType;
    const std::string blockReference(pBlock->reference, strnlen(pBlock->reference, sizeof(pBlock->reference)));
    std::string reference;
    // Only volumes, LUNs and caches carry the block's own reference, a cache behind a prefix:
    // "/volume1" becomes "@ssd_cache:/volume1". Pools and unused spaces get a fixed word, so their
    // references do not tell them apart.
    switch (pBlock->spaceType) {
    case SPACE_TYPE_SSD_CACHE:
        reference = "@ssd_cache:" + blockReference;
        break;
    case SPACE_TYPE_UNUSED:
        reference = "@unused";
        break;
    case SPACE_TYPE_POOL:
        reference = "@storage_pool";
        break;
    default:
        reference = blockReference;
        break;
    }
    if (!vlibc::FormatInto(space->reference, sizeof(space->reference), "%s", reference.c_str())) {
        VLIBC_LOG("Too long reference of '%s'", pRaid->path);
        return nullptr;
    }
    // The VG information has to exist before the paths are built, since the switch below takes its
    // path from there.
    if (pBlock->lvm) {
        space->pVgInfo = VgInfoMake(pBlock, pVg);
        if (!space->pVgInfo) {
            return nullptr;
        }
    }
    bool ok = true;
    // With a VG at /dev/vg1 a volume's path is "/dev/vg1/lv" and a pool's is "/dev/vg1"; without
    // LVM both use the array, such as "/dev/md2". An unknown type ends here, and the owner frees
    // the half-built space.
    switch (pBlock->spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_LUN:
    case SPACE_TYPE_SSD_CACHE:
    case SPACE_TYPE_UNUSED:
        ok = space->pVgInfo ? vlibc::FormatInto(space->path, sizeof(space->path), "%s/lv", space->pVgInfo->path)
                            : vlibc::FormatInto(space->path, sizeof(space->path), "%s", pRaid->path);
        break;
    case SPACE_TYPE_POOL:
        ok = vlibc::FormatInto(space->path, sizeof(space->path), "%s",
                               space->pVgInfo ? space->pVgInfo->path : pRaid->path);
        break;
    default:
        VLIBC_LOG("unknown space type: %d", pBlock->spaceType);
        return nullptr;
    }
    if (!ok) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return nullptr;
    }
    std::memcpy(space->devicePath, space->path, sizeof(space->devicePath));
    return space.release();
}

// The meta sections of a space: a pool's "volume_" keys, then the space's
// own description and reuse id. SSD caches have none.
void MetaCollect(const SPACE_INFO *pSpace, const VEXA_BLOCK *pBlock, Collected *pOut)
{
    if (pSpace->spaceType == SPACE_TYPE_POOL) {
        vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
        vlibc::OwnedList keys(VLIBCSzListAlloc(1024));
        // Each failure in this chain is only logged. The pool then lacks its "volume_" sections
        // but still gets its own one from the switch below.
        if (!hash) {
            VLIBC_LOG("failed to alloc hash");
        } else if (VEXASpacePoolMetaEnum(pSpace->path, hash.ptr()) != 0) {
            VLIBC_LOG("failed to enum pool meta of '%s'", pSpace->path);
        } else if (!keys) {
            VLIBC_LOG("failed to alloc list");
        } else if (VLIBCSzHashEnumKey(hash.get(), keys.ptr()) < 0) {
            VLIBC_LOG("failed to enum key of hash");
        } else {
            for (int i = 0; i < keys->count; ++i) {
                const char *szKey = VLIBCSzListGet(keys.get(), i);
                if (!szKey || std::strncmp(szKey, "volume_", 7) != 0) {
                    continue;
                }
                MetaList pMeta(VEXASpaceMetaAlloc());
                const char *szValue = VLIBCSzHashGetValue(hash.get(), szKey);
                // The section joins pool path and key: "/dev/vg1" and "volume_1" give
                // "/dev/vg1/volume_1". A record that does not fit or cannot be pushed is freed by
                // its owner, and the next key is tried.
                if (!pMeta ||
                    !vlibc::FormatInto(pMeta->section, sizeof(pMeta->section), "%s/%s", pSpace->path, szKey) ||
                    !vlibc::FormatInto(pMeta->desc, sizeof(pMeta->desc), "%s", szValue ? szValue : "") ||
                    VEXASpaceMetaPush(pOut->meta.ptr(), pMeta.get()) != 0) {
                    VLIBC_LOG("failed to alloc space meta, errno=%m");
                    continue;
                }
                // The list holds the record now; without the release it would be freed twice.
                pMeta.release();
            }
        }
    }
    switch (pSpace->spaceType) {
    case SPACE_TYPE_POOL:
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_LUN:
    case SPACE_TYPE_UNUSED:
        VEXASpaceMetaAdd(pSpace->path, pBlock, pOut->meta.ptr());
        break;
    default:
        break;
    }
}

// The space of an array that its disks no longer describe, kept from the
// current map with its meta record.
void KeptSpaceAdd(const RAID_INFO *pRaid, Collected *pOut)
{
    SPACE_INFO *pFound = nullptr;
    // The spaces collected so far are passed along with the array, and only a result of 1 hands
    // back a space to keep.
    if (VEXASpaceMapListBuild(pRaid, pOut->spaces.get(), &pFound) != 1) {
        return;
    }
    MetaList current;
    // The meta record is optional: when it cannot be read, allocated or pushed, the space itself
    // is still kept.
    if (VEXASpaceMetaGet(pFound->path, current.ptr()) == 0 && current) {
        MetaList pMeta(VEXASpaceMetaAlloc());
        if (!pMeta) {
            VLIBC_LOG("failed to alloc space meta, errno=%m");
        } else {
            std::memcpy(pMeta->section, pFound->path, sizeof(pMeta->section));
            std::memcpy(pMeta->desc, current->desc, sizeof(pMeta->desc));
            std::memcpy(pMeta->reuseSpaceId, current->reuseSpaceId, sizeof(pMeta->reuseSpaceId));
            if (VEXASpaceMetaPush(pOut->meta.ptr(), pMeta.get()) == 0) {
                pMeta.release();
            }
        }
    }
    pOut->Add(pFound);
}

// One array into the result: a new space, a further array of a pool
// already in it, or the space the current map has for it.
void ArrayCollect(RAID_INFO *pRaid, LVM_VG_SB_LIST *pVgs, VEXA_BLOCK *pBlock, Collected *pOut)
{
    // An array without member disks has nothing to read a block from, so the current map is the
    // source for it.
    if (!pRaid->pDisks) {
        KeptSpaceAdd(pRaid, pOut);
        return;
    }
    // The UUID is written into pRaid itself before any duplicate is made, so the copies stored in
    // the spaces carry it.
    if (VEXARaidUuidGet(pRaid->path, pRaid->uuid, sizeof(pRaid->uuid)) != 1) {
        return;
    }
    // One block serves all the arrays in turn. Without the reset, the VG UUID or reference of the
    // previous array could be taken for this one's.
    VEXASpaceBlockReset(pBlock);
    int n = 0;
    if (!storage::internal::SpaceMdNumber(pRaid->path, &n)) {
        VLIBC_LOG("Failed to get mdId: %s", pRaid->path);
        return;
    }
    if (n < kFirstHighArray) {
        const int rc = VEXASpaceRaidBlockGet(pRaid, pBlock);
        if (rc != 1) {
            VLIBC_LOG("Failed to get VEXA-block of '%s', ret=%d", pRaid->path, rc);
            VLIBC_LOG("Failed to get vexa block: %s", pRaid->path);
            return;
        }
    } else if (!HighArrayBlock(pRaid, n, pVgs, pBlock)) {
        return;
    }
    const LVM_VG_SB *pVg = nullptr;
    if (pBlock->lvm) {
        for (SPACE_INFO *pSpace = pOut->spaces.get(); pSpace; pSpace = pSpace->pNext) {
            // A VG over several arrays is one space: if /dev/md2 and /dev/md3 name the same VG
            // UUID, the first makes the space and the second only joins its array list. The search
            // runs before SpaceMake for that reason.
            if (pSpace->pVgInfo && std::strncmp(pSpace->pVgInfo->uuid, pBlock->vgUuid, sizeof(pBlock->vgUuid)) == 0) {
                RAID_INFO *pCopy = VEXARaidInfoDup(pRaid);
                if (!pCopy || VEXARaidListPush(&pSpace->pRaidList, pCopy) != 0) {
                    VEXARaidInfoFree(pCopy);
                    VLIBC_LOG("Failed to push RAID info [%s] into list, errno=%m", pRaid->path);
                }
                // Returns even when the push failed, so that the same VG is not listed as a second
                // space.
                return;
            }
        }
        LVM_VG_SB *pFoundVg = nullptr;
        // The filter wants terminated text, so the field is copied with a bound. The string must
        // outlive the search, which gets only its pointer.
        const std::string uuid(pBlock->vgUuid, strnlen(pBlock->vgUuid, sizeof(pBlock->vgUuid)));
        const LVM_VG_SB_FILTER filter = {uuid.c_str(), nullptr};
        if (VEXALvmVgSbListSearch(pVgs, &filter, &pFoundVg) == 1) {
            pVg = pFoundVg;
        } else {
            // The block names a VG that the search did not deliver. The space of the current map
            // is preferred; if there is none, pVg stays null and the new space is made with its VG
            // marked as crashed.
            SPACE_INFO *pKept = nullptr;
            if (VEXASpaceMapListBuild(pRaid, pOut->spaces.get(), &pKept) == 1) {
                MetaCollect(pKept, pBlock, pOut);
                pOut->Add(pKept);
                return;
            }
        }
    }
    SPACE_INFO *pSpace = SpaceMake(pRaid, pBlock, pVg);
    if (!pSpace) {
        return;
    }
    // The meta sections are read from pSpace first, because Add takes it over and frees it on
    // failure.
    MetaCollect(pSpace, pBlock, pOut);
    pOut->Add(pSpace);
}

// Steps over the arrays: 0, or -1 when the VGs cannot be listed.
int ArraysCollect(Collected *pOut)
{
    VgList vgs;
    if (VEXALvmVgSbEnum(vgs.ptr()) < 0) {
        VLIBC_LOG("Failed to enum LVM VG list");
        return -1;
    }
    RaidList arrays;
    if (VEXARaidInfoEnum(arrays.ptr()) <= 0) {
        return 0;
    }
    Block block(VEXASpaceBlockAlloc());
    if (!block) {
        VLIBC_LOG("Failed to alloc space block");
        return -1;
    }
    for (RAID_LIST *pNode = arrays.get(); pNode; pNode = pNode->pNext) {
        RAID_INFO *pRaid = pNode->pInfo;
        // md0 and md1 are left out by path and never become spaces.
        if (!pRaid || std::strcmp(pRaid->path, "/dev/md0") == 0 || std::strcmp(pRaid->path, "/dev/md1") == 0) {
            continue;
        }
        // An array that cannot be collected is skipped without a result, so one bad array does not
        // stop the others.
        ArrayCollect(pRaid, vgs.get(), block.get(), pOut);
    }
    return 0;
}

int MapWrite(const SPACE_INFO *pList)
{
    if (VEXASpaceTmpFolderCreate() != 0) {
        VLIBC_LOG("Failed to create '/tmp/space'");
        return -1;
    }
    // Readers take no lock: they see the old map or the new one, whole.
    vlibc::Rewrite rewrite;
    vlibc::UniqueFile old;
    if (rewrite.OpenOrCreate(kSpaceMapPath, "r", kMapMode, old, VLIBC_HERE) != 0) {
        VLIBC_LOG("Failed to fopen '%s', errno=%m", kSpaceMapPath);
        return -1;
    }
    const SPACE_XML_CONTEXT context = {rewrite.Out(), SPACE_XML_MODE_MAP};
    // A failed write returns before Commit, so the unfinished text does not take the place of the
    // current map.
    if (VEXASpaceXmlWrite(&context, pList) != 0) {
        VLIBC_LOG("Failed to write '%s'", kSpaceMapPath);
        return -1;
    }
    if (rewrite.Commit(VLIBC_HERE) != 0) {
        VLIBC_LOG("Failed to rename %s.XXXXXX to %s, errno=%m", kSpaceMapPath, kSpaceMapPath);
        return -1;
    }
    return 0;
}

} // namespace

// Collects everything in memory first and writes afterwards, so a failure while collecting leaves
// the files untouched. The map is written first, then the history copy, then the meta file.
// Returns the number of spaces, or -1.
int VEXASpaceMapFileDump(void)
{
    // The lock is held while the disks are read, not only while the files
    // are written: a rebuild that read the disks before another one changed
    // them must not write its older picture over the newer map.
    SpaceFileLock lock;
    if (!lock.Take()) {
        return -1;
    }
    Collected collected;
    // The single volume is collected only where RAID is not supported; the arrays are stepped
    // through on every model.
    if (VLIBCConfSupportRaid() != 1 && SingleVolumeCollect(&collected) != 0) {
        return -1;
    }
    if (ArraysCollect(&collected) != 0) {
        return -1;
    }
    if (MapWrite(collected.spaces.get()) != 0) {
        return -1;
    }
    if (VEXASpaceHistoryDump(collected.spaces.get()) != 0) {
        return -1;
    }
    // By now the map and the history are written, so a meta failure is only logged and the count
    // is still returned.
    if (VEXASpaceMetaDump2file(collected.meta.get()) != 0) {
        VLIBC_LOG("Failed to dump space meta data");
    }
    return collected.count;
}
