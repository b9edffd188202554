// What the space functions share: their public header, the log and format
// helpers, the owners, and reading decimal values of outside text.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "vexa/space.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// The steps of the enumeration, each its own file.
extern "C" {
// A new derived copy of a map record (fresh arrays, sizes, device type,
// progress and flags); with blShallow set, a copy without VG and arrays.
SPACE_INFO *VEXASpaceInfoDerive(const SPACE_INFO *pSpace, int blShallow);
// The arrays of the list as the kernel reads them now, with the old UUIDs;
// arrays that cannot be read are left out. NULL for none.
RAID_LIST *VEXASpaceRaidListRefresh(const RAID_LIST *pList);
// A copy of the VG information (use count 1) whose LV sizes are read anew.
LVM_VG_INFO *VEXASpaceVgInfoDup(const LVM_VG_INFO *pVg);
// 1 when a member of an array of the space is partition n of its disk.
int VEXASpaceHasMemberPartition(const SPACE_INFO *pSpace, int n);
// 1 when two records stand for the same space.
int VEXASpaceInfoIsSame(const SPACE_INFO *pA, const SPACE_INFO *pB);
// The build fields of the source over the target.
void VEXASpaceBuildStatusMerge(SPACE_INFO *pTarget, const SPACE_INFO *pSource);
}

namespace storage::internal {

// Build tasks with a meaning for the enumeration; the others belong to the
// programs that write building files.
inline constexpr int kBuildTaskNewArray = 1; // the file describes the space's one new array
inline constexpr int kBuildTaskUnmapped = 2;
inline constexpr int kBuildTaskCreate = 3;
inline constexpr int kBuildTaskCreatePool = 15;
inline constexpr int kBuildTaskUnmappedOther = 17;
inline constexpr int kBuildTaskCache = 18;
inline bool BuildTaskIsCreation(int task)
{
    return task == kBuildTaskCreate || task == kBuildTaskCreatePool;
}
// Tasks whose space is listed from its building file while the map does not
// hold it yet.
inline bool BuildTaskListsUnmapped(int task)
{
    return task == kBuildTaskNewArray || task == kBuildTaskUnmapped || task == kBuildTaskCreatePool ||
           task == kBuildTaskUnmappedOther;
}
// Tasks of a volume whose state its SSD cache shows too.
inline bool BuildTaskPassesToCache(int task)
{
    return task == kBuildTaskCreate || task == kBuildTaskCache;
}

// The step of a building file, which also names where its progress is read.
inline constexpr int kBuildStepDiskCopy = 2;      // the dd copies of the first item's disks
inline constexpr int kBuildStepRaidSyncFirst = 3; // 3 to 5: the sync of the listed arrays
inline constexpr int kBuildStepRaidSyncLast = 5;
inline constexpr int kBuildStepMkfs = 6;
inline constexpr int kBuildStepExpand = 7;    // resize, in percent
inline constexpr int kBuildStepMarkFirst = 8; // 8 to 13: only marked as begun
inline constexpr int kBuildStepMarkLast = 13;

// Appends `count` names made with the pattern (one %d) from the first number
// up, skipping those that isTaken holds: 0, or -1 when a name does not fit
// cbName bytes or the list cannot grow.
int FreeNamesAppend(const char *szPattern, int first, int count, int cbName,
                    const std::function<bool(const char *)> &isTaken, VLIBC_SZ_LIST **ppList);

// The reuse ids the space meta file holds: false when it cannot be read.
bool MetaReuseIdsGet(std::set<std::string> *pTaken);

// The number N of "/dev/md<N>": false for another path.
bool SpaceMdNumber(const char *szPath, int *pN);

// A whole decimal value of the files the space code reads: false for any
// text that is not one (empty, a sign other than a leading '-', trailing
// text, out of range).
bool SpaceParseInt(std::string_view text, int *pValue);
bool SpaceParseU64(std::string_view text, uint64_t *pValue);

} // namespace storage::internal

namespace storage::internal {

// Makes the folder with exactly this mode when it is missing (the umask
// left as it is): 0, or -1 with errno.
int SpaceFolderMake(const char *szPath, mode_t mode);

} // namespace storage::internal
