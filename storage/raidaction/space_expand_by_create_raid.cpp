// A space grown by a new array: made from the new partitions, added to the
// space's VG and, for a volume, taken into its LV.
#include "raidaction_int.h"
#include "vexa/lvm.h"

namespace {

// The LV of a volume made directly on a multi-array VG.
constexpr const char *kVolumeLv = "lv";

// A new array that the kernel does not run right away holds nothing yet:
// it is taken apart again so that its partitions are free for the next try.
void RemoveInactive(const char *szMdPath, int state)
{
    VLIBC_LOG("Chech RAID [%s] state result is [%d], not active right after creation, stop it. (0x%X)", szMdPath, state,
              VLIBCErrorCodeGet());
    RAID_INFO *pRaw = nullptr;
    const int found = VEXARaidInfoGet(szMdPath, &pRaw);
    const storage::internal::RaidInfoOwner info(pRaw);
    if (found != 1) {
        VLIBC_LOG("Get RAID [%s] info result is [%d], fail to get RAID info. (0x%X)", szMdPath, found,
                  VLIBCErrorCodeGet());
        return;
    }
    if (VEXARaidRemove(info.get()) != 0) {
        VLIBC_LOG("Fail to remove RAID [%s]. (0x%X)", szMdPath, VLIBCErrorCodeGet());
    }
}

} // namespace

int VEXASpaceExpandByCreateRaid(SPACE_INFO *pSpace, const char *szMdPath, int level, const VLIBC_SZ_LIST *pParts)
{
    if (!pSpace || !szMdPath || !pParts || pParts->count < 1) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const RAID_INFO *first = pSpace->pRaidList ? pSpace->pRaidList->pInfo : nullptr;
    if (!first || !pSpace->pVgInfo) {
        VLIBC_LOG("bad parameters type");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // The new array takes the metadata format of the space's arrays.
    const int version[2] = {first->metaMajor, first->metaMinor};
    const RAID_CREATE_SPEC spec{szMdPath, version, level, 0, pParts->count, 0, pParts, 1};
    if (VEXARaidCreate(&spec) != 0) {
        VLIBC_LOG("Failed to create RAID on '%s'. Device count=%d", szMdPath, pParts->count);
        return -1;
    }
    const int active = VEXARaidCheckActive(szMdPath);
    if (active != 1) {
        RemoveInactive(szMdPath, active);
        return -1;
    }
    const char *vg = pSpace->pVgInfo->path;
    if (VEXALvmPvCreate(szMdPath) != 0) {
        VLIBC_LOG("Failed to create pv on %s ", szMdPath);
        return -1;
    }
    if (VEXALvmVgExpand(vg, szMdPath) != 0) {
        VLIBC_LOG("Failed to add %s into %s ", szMdPath, vg);
        return -1;
    }
    // Without the new array in the blocks the next map rebuild would not
    // count it to the space: that is a failure of the expansion.
    if (VEXASpaceExpandBlockSet(pSpace, szMdPath, pParts) != 0) {
        VLIBC_LOG("Failed to set vexa block of %s", szMdPath);
        return -1;
    }
    if (pSpace->spaceType != SPACE_TYPE_POOL && VEXALvmLvExpand(vg, kVolumeLv, 0) != 0) {
        VLIBC_LOG("Failed to expand %s", vg);
        return -1;
    }
    return 0;
}
