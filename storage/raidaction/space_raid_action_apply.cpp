// The RAID actions of a multi-array space carried out in their fixed order:
// the arrays repaired, mirrored and migrated first, each waited for, then
// the arrays grown and the new arrays made, then the map rebuilt before
// their long sync is waited for.
#include <initializer_list>
#include <string>
#include <vector>

#include "raidaction_int.h"
#include "vexa/space.h"

namespace {

using storage::internal::RaidActionArrayRead;
using storage::internal::RaidInfoOwner;

// Bad-sector remapping switched on for the new arrays is switched off
// again on every path out of the apply.
class RemapGuard {
public:
    RemapGuard() = default;
    RemapGuard(const RemapGuard &) = delete;
    RemapGuard &operator=(const RemapGuard &) = delete;
    ~RemapGuard()
    {
        for (const std::string &raid : arrays_) {
            VLIBC_LOG("close bad sector of RAID: %s", raid.c_str());
            VEXARaidBadSectorRemap(raid.c_str(), 0);
        }
    }

    void SwitchOn(const char *szRaid)
    {
        VLIBC_LOG("open bad sector of RAID: %s", szRaid);
        if (VEXARaidBadSectorRemap(szRaid, 1) == 0) {
            arrays_.emplace_back(szRaid);
        }
    }

private:
    std::vector<std::string> arrays_;
};

// The partitions added and the raid-disk count grown by their number.
bool AddAndGrow(const SPACE_TASK_REQUEST *pRequest, const SPACE_RAID_ACTION *pAction)
{
    const RaidInfoOwner raid = RaidActionArrayRead(pAction->path);
    if (!raid) {
        return false;
    }
    if (VEXASpaceRaidAddDisk(pRequest, pAction->path, pAction->pParts) != 0) {
        VLIBC_LOG("Failed to add disk into RAID: %s", pAction->path);
        return false;
    }
    if (VEXARaidDevCountChange(pAction->path, pAction->pParts->count) != 0) {
        VLIBC_LOG("Failed to change disk count (%d) of RAID [%s]", pAction->pParts->count, pAction->path);
        return false;
    }
    return true;
}

bool Migrate(const SPACE_TASK_REQUEST *pRequest, const SPACE_RAID_ACTION *pAction)
{
    const char *part = pAction->pParts->count > 0 ? VLIBCSzListGet(pAction->pParts, 0) : nullptr;
    const RaidInfoOwner raid = RaidActionArrayRead(pAction->path);
    if (raid && part) {
        const SPACE_MIGRATE_REQUEST migrate{pRequest->pSpace, raid.get(), raid->pDisks, part, pRequest->pfnProgress};
        if (VEXASpaceMigrateRaid1To5(&migrate) == 0) {
            return true;
        }
        VLIBC_LOG("Failed to migrate '%s' from RAID 1 to RAID 5", pAction->path);
    }
    VLIBC_LOG("Failed to migrate RAID 1 to RAID 5: [%s] with disk [%s]", pAction->path, part ? part : "");
    return false;
}

// Repairs, mirrors and migrations: what the second pass builds on.
bool FirstPass(const SPACE_TASK_REQUEST *pRequest, const SPACE_RAID_ACTION *pActions)
{
    for (const SPACE_RAID_ACTION *a = pActions; a; a = a->pNext) {
        switch (a->action) {
        case SPACE_RAID_ACTION_MIRROR:
            if (!AddAndGrow(pRequest, a)) {
                VLIBC_LOG("Failed to migrate Basic to RAID 1: [%s]", a->path);
                return false;
            }
            break;
        case SPACE_RAID_ACTION_RAID1_TO_5:
            if (!Migrate(pRequest, a)) {
                return false;
            }
            break;
        case SPACE_RAID_ACTION_REPAIR:
            if (VEXASpaceRaidAddDisk(pRequest, a->path, a->pParts) != 0) {
                VLIBC_LOG("Failed to add disk into RAID: %s", a->path);
                return false;
            }
            break;
        case SPACE_RAID_ACTION_CREATE:
        case SPACE_RAID_ACTION_ADD:
            break;
        default:
            // An action nobody carries out must not end in a reported success.
            VLIBC_LOG("unknown task: %d", a->action);
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            return false;
        }
    }
    return true;
}

// The new array is named when it is made: two new arrays of one plan were
// both given the first free md path when they were planned.
bool Create(SPACE_TASK_REQUEST *pRequest, int minimal, SPACE_RAID_ACTION *pAction, RemapGuard &remap)
{
    if (pAction->pParts->count < minimal) {
        VLIBC_LOG("Partition counts should >= %d", minimal);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return false;
    }
    vlibc::OwnedList unused(VLIBCSzListAlloc(128));
    if (!unused || VEXASpacePathUnusedGet(SPACE_UNUSED_MD_PATH, 1, unused.ptr()) != 0 || unused->count < 1 ||
        !vlibc::FormatInto(pAction->path, sizeof(pAction->path), "%s", VLIBCSzListGet(unused.get(), 0))) {
        VLIBC_LOG("Failed to get unused RAID path for creating RAID-0");
        return false;
    }
    if (VEXASpaceExpandByCreateRaid(pRequest->pSpace, pAction->path, pAction->level, pAction->pParts) != 0) {
        VLIBC_LOG("Failed to create RAID 5 to expand");
        return false;
    }
    remap.SwitchOn(pAction->path);
    return true;
}

bool SecondPass(SPACE_TASK_REQUEST *pRequest, int minimal, SPACE_RAID_ACTION *pActions, RemapGuard &remap)
{
    for (SPACE_RAID_ACTION *a = pActions; a; a = a->pNext) {
        if (a->action == SPACE_RAID_ACTION_ADD && !AddAndGrow(pRequest, a)) {
            VLIBC_LOG("Failed to expand RAID [%s] by add disks", a->path);
            return false;
        }
        if (a->action == SPACE_RAID_ACTION_CREATE && !Create(pRequest, minimal, a, remap)) {
            return false;
        }
    }
    return true;
}

// The sync of every array of the actions with one of the codes.
bool WaitFor(const SPACE_RAID_ACTION *pActions, int mask, std::initializer_list<int> codes)
{
    for (const SPACE_RAID_ACTION *a = pActions; a; a = a->pNext) {
        bool wanted = false;
        for (const int code : codes) {
            wanted = wanted || a->action == code;
        }
        if (wanted && VEXARaidRebuildWait(a->path, mask) != 0) {
            VLIBC_LOG("RAID '%s' rebuilding err. Stop waiting", a->path);
            return false;
        }
    }
    return true;
}

} // namespace

int VEXASpaceRaidActionApply(SPACE_TASK_REQUEST *pRequest, SPACE_RAID_PLAN *pPlan)
{
    if (!pRequest || !pRequest->pSpace || !pPlan) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    SPACE_INFO *space = pRequest->pSpace;
    // What a finished sync must leave: a space that may lose two disks
    // goes on with an array that is still degraded.
    int mask = 0;
    int minimal = 0;
    if (space->redundancy == 1) {
        mask = RAID_STATUS_NORMAL;
        minimal = 2;
    } else if (space->redundancy == 2) {
        mask = RAID_STATUS_NORMAL | RAID_STATUS_DEGRADED;
        minimal = 4;
    } else {
        VLIBC_LOG("redundant disk count (%d) should be 1 or 2", space->redundancy);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    storage::internal::RaidActionOwner actions;
    if (VEXASpaceRaidActionDecide(SPACE_TASK_EXPAND, space, pPlan, actions.ptr()) != 0) {
        VLIBC_LOG("Failed to decide partition");
        return -1;
    }
    RemapGuard remap;
    if (!FirstPass(pRequest, actions.get())) {
        return -1;
    }
    VEXASpaceTaskProgressNotify(pRequest, SPACE_APPLY_STEP_REBUILD, 0);
    if (!WaitFor(actions.get(), mask,
                 {SPACE_RAID_ACTION_REPAIR, SPACE_RAID_ACTION_MIRROR, SPACE_RAID_ACTION_RAID1_TO_5})) {
        return -1;
    }
    if (!SecondPass(pRequest, minimal, actions.get(), remap)) {
        return -1;
    }
    VEXASpaceTaskProgressNotify(pRequest, SPACE_APPLY_STEP_EXPAND, 0);
    if (VEXASpaceMapFileDump() < 0) {
        VLIBC_LOG("Failed to dump map file for space: '%s' ", space->path);
        return -1;
    }
    VLIBC_LOG("[Info] Success Dump map file");
    if (!WaitFor(actions.get(), mask, {SPACE_RAID_ACTION_ADD, SPACE_RAID_ACTION_CREATE})) {
        return -1;
    }
    return 0;
}
