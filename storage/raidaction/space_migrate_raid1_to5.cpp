// A RAID 1 turned into a RAID 5: made anew as a two-device RAID 1 over the
// member it keeps and the new partition, with the old array's data offset
// so that no byte of the data moves, then switched to RAID 5 by the kernel,
// which takes a two-device RAID 1 as a RAID 5 of the same layout. The VG on
// it is inactive meanwhile, under the storage-manager lock.
#include <cerrno>
#include <cstring>

#include "lock/lock_int.h"
#include "raid/raid_int.h"
#include "raidaction_int.h"
#include "vexa/lvm.h"
#include "vexa/vspace.h"

namespace {

// Services run on a volume, or on a pool that holds one: they are told
// before the array goes away under them.
bool CarriesVolume(const SPACE_INFO *pSpace)
{
    if (pSpace->spaceType == SPACE_TYPE_VOLUME) {
        return true;
    }
    if (pSpace->spaceType != SPACE_TYPE_POOL || !pSpace->pVgInfo) {
        return false;
    }
    for (const LVM_LV_INFO *lv = pSpace->pVgInfo->pLvList; lv; lv = lv->pNext) {
        if (lv->kind == LVM_LV_KIND_VOLUME) {
            return true;
        }
    }
    return false;
}

bool InSyncMember(const RAID_DISK *pDisks, const char *szPath)
{
    for (const RAID_DISK *d = pDisks; d; d = d->pNext) {
        if (std::strcmp(d->path, szPath) == 0) {
            return d->status == RAID_DISK_IN_SYNC;
        }
    }
    return false;
}

// What the new array is made of, all read before anything is changed.
struct Recreate {
    int minor = -1;
    const char *kept = nullptr; // the member whose data the new array carries
    uint64_t dataOffset = 0;    // sectors; 0 where the format starts the data at the start
    bool clean = false;         // both devices already hold the same data
};

// The member kept is the first one in sync: the new RAID 1 is synchronised
// from its first device, so a member that is behind would overwrite the
// data. Its data offset comes from its superblock: for the formats with the
// superblock at the start of the member, mdadm would otherwise choose its
// own offset and the array would begin somewhere else on the partition.
bool Prepare(const SPACE_MIGRATE_REQUEST *pRequest, Recreate &plan)
{
    const RAID_INFO *raid = pRequest->pRaid;
    if (!storage::internal::RaidParseMdPath(raid->path, &plan.minor)) {
        VLIBC_LOG("invalide path %s", raid->path);
        VLIBC_ERR(VEXA_ERR_RAID_BAD_PATH);
        return false;
    }
    for (const RAID_DISK *d = pRequest->pDisks; d && !plan.kept; d = d->pNext) {
        if (d->status == RAID_DISK_IN_SYNC && std::strcmp(d->path, pRequest->szNewPartition) != 0) {
            plan.kept = d->path;
        }
    }
    if (!plan.kept) {
        VLIBC_LOG("No member of %s in sync to keep", raid->path);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return false;
    }
    plan.clean = InSyncMember(pRequest->pDisks, pRequest->szNewPartition);
    const bool superblockFirst = raid->metaMajor == 1 && (raid->metaMinor == 1 || raid->metaMinor == 2);
    if (!superblockFirst) {
        return true;
    }
    RAID_SUPERBLOCK superblock{};
    if (VEXARaidSuperblockGet(plan.kept, &superblock) != 1 || superblock.dataOffset == 0 ||
        superblock.dataOffset % 2 != 0) {
        VLIBC_LOG("Failed to get data offset of %s in %s", plan.kept, raid->path);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return false;
    }
    plan.dataOffset = superblock.dataOffset;
    return true;
}

// Steps from the stop of the array to the rewritten blocks; the caller has
// the lock and the VG inactive.
int Migrate(const SPACE_MIGRATE_REQUEST *pRequest, const Recreate &plan, char *szNewUuid, int cbNewUuid)
{
    const RAID_INFO *raid = pRequest->pRaid;
    VEXASpaceMigrateDiskNotify(pRequest, SPACE_MIGRATE_NOTIFY_STOP, raid->path);
    char oldUuid[64] = "";
    if (VEXARaidUuidGet(raid->path, oldUuid, sizeof(oldUuid)) != 1) {
        VLIBC_LOG("Failed to get original UUID of RAID: %s", raid->path);
        VLIBC_LOG("failed to migrate RAID %s", raid->path);
        return -1;
    }
    if (VEXARaidStop(raid->path) != 0) {
        VLIBC_LOG("Failed to stop '%s'", raid->path);
        VLIBC_LOG("failed to migrate RAID %s", raid->path);
        return -1;
    }
    vlibc::OwnedList devices(VLIBCSzListAlloc(256));
    if (!devices || VLIBCSzListPush(devices.ptr(), plan.kept) < 0 ||
        VLIBCSzListPush(devices.ptr(), pRequest->szNewPartition) < 0) {
        VLIBC_LOG("Failed to alloc list");
        VEXARaidAssembleByInfo(raid);
        return -1;
    }
    // The same format, size and data offset as before: the RAID 1 made anew
    // covers exactly the bytes the old one did.
    const int version[2] = {raid->metaMajor, raid->metaMinor};
    const RAID_CREATE_SPEC spec{
        raid->path,         version,        RAID_LEVEL_RAID1, 0, 2, raid->componentSize, devices.get(),
        plan.clean ? 0 : 1, plan.dataOffset};
    if (VEXARaidCreate(&spec) != 0) {
        VLIBC_LOG("Failed to create %s (RAID-1): designed: 2, spare: 0", raid->path);
        VEXARaidAssembleByInfo(raid);
        VLIBC_LOG("failed to migrate RAID %s", raid->path);
        return -1;
    }
    if (VEXARaidRebuildWait(raid->path, RAID_STATUS_NORMAL) != 0) {
        VLIBC_LOG("RAID '%s' rebuilding err. Stop waiting", raid->path);
        return -1;
    }
    if (!storage::internal::RaidAttrWrite(plan.minor, "level", "raid5\n")) {
        VLIBC_LOG("Failed to change '%s' (RAID-1) to (RAID-5), errno=%d", raid->path, errno);
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    // A block that still names the old UUID would lose the array from the
    // space at the next map rebuild.
    if (VEXARaidUuidGet(raid->path, szNewUuid, cbNewUuid) != 1) {
        VLIBC_LOG("Failed to get new UUID of RAID: %s", raid->path);
        return -1;
    }
    vlibc::OwnedList joining(VLIBCSzListAlloc(128));
    if (!joining || VLIBCSzListPush(joining.ptr(), pRequest->szNewPartition) < 0) {
        VLIBC_LOG("Failed to alloc list");
        return -1;
    }
    const SPACE_BLOCK_UPDATE update{pRequest->pSpace, 0, nullptr, oldUuid, szNewUuid, joining.get()};
    if (VEXASpaceBlockUpdate(&update) != 0) {
        VLIBC_LOG("Failed to update vexa-block of %s and %s", raid->path, pRequest->szNewPartition);
    }
    return 0;
}

int LockedMigrate(const SPACE_MIGRATE_REQUEST *pRequest, const Recreate &plan)
{
    SPACE_INFO *space = pRequest->pSpace;
    storage::internal::StorageManagerLock lock;
    if (!lock.Take()) {
        return -1;
    }
    const char *vg = space->pVgInfo && space->pVgInfo->path[0] ? space->pVgInfo->path : nullptr;
    if (vg && VEXALvmVgDeactivate(vg) != 0) {
        VLIBC_LOG("Failed to deactivate %s", vg);
        return -1;
    }
    char newUuid[64] = "";
    int rc = Migrate(pRequest, plan, newUuid, sizeof(newUuid));
    // Whatever became of the array, the VG goes back to what it was.
    if (vg && VEXALvmVgActivate(vg) != 0) {
        VLIBC_LOG("Failed to activate %s", vg);
        rc = -1;
    }
    lock.Release();
    if (rc == 0 && space->deviceType == SPACE_DEVICE_ARRAY && !vg) {
        const VSPACE_CHANGE_INPUT change{VSPACE_CHANGE_UUID, space, nullptr, newUuid, nullptr};
        if (VEXAVirtualSpaceChangeAll(&change) != 0) {
            VLIBC_LOG("failed to change UUID of all virtual spaces on %s", space->path);
        }
    }
    return rc;
}

} // namespace

int VEXASpaceMigrateRaid1To5(const SPACE_MIGRATE_REQUEST *pRequest)
{
    if (!pRequest || !pRequest->pSpace || !pRequest->pRaid || !pRequest->pDisks || !pRequest->szNewPartition ||
        !pRequest->pfnProgress) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const SPACE_INFO *space = pRequest->pSpace;
    const bool services = CarriesVolume(space);
    if (services) {
        VEXASpaceMigrateDiskNotify(pRequest, SPACE_MIGRATE_NOTIFY_SERVICE_PAUSE, nullptr);
    }
    VEXASpaceMigrateDiskNotify(pRequest, SPACE_MIGRATE_NOTIFY_START, space->reference);
    Recreate plan;
    int rc = -1;
    if (Prepare(pRequest, plan)) {
        rc = LockedMigrate(pRequest, plan);
    } else {
        VLIBC_LOG("failed to migrate RAID %s", pRequest->pRaid->path);
    }
    VEXASpaceMigrateDiskNotify(pRequest, SPACE_MIGRATE_NOTIFY_END, space->reference);
    if (services) {
        VEXASpaceMigrateDiskNotify(pRequest, SPACE_MIGRATE_NOTIFY_SERVICE_RESUME, nullptr);
    }
    return rc;
}
