// Whether a space passes a filter: each set field is one test, in a fixed
// order, and the first that fails decides.
#include <cstring>

#include "space_int.h"
#include "vexa/disk.h"

namespace {

// VEXASpaceFilterMatch runs the tests and returns 1 only if none of the set fields fails, so a
// filter with no field set passes any space. The helpers cover the tests that depend on the kind
// of space: array paths and member disks are looked up in its array list, references are compared
// only for types that have one.
bool ArraysHold(const SPACE_INFO *pSpace, const char *szPath, int mode)
{
    const RAID_LIST_FILTER filter{.szPath = szPath, .pSyncState = nullptr, .pPartition = nullptr, .pathMode = mode};
    return VEXARaidListSearch(pSpace->pRaidList, &filter, nullptr) == 1;
}

bool ReferenceMatches(const SPACE_INFO *pSpace, const char *szReference)
{
    switch (pSpace->spaceType) {
    case SPACE_TYPE_VOLUME:
    case SPACE_TYPE_LUN:
    case SPACE_TYPE_SSD_CACHE:
    case SPACE_TYPE_UNUSED:
        return std::strcmp(pSpace->reference, szReference) == 0;
    case SPACE_TYPE_POOL:
        // A pool is known by its path, not by a reference.
        return false;
    default:
        VLIBC_LOG("bad space type: %d", pSpace->spaceType);
        return false;
    }
}

// Which test applies depends on the device type: array-based spaces search their arrays for the
// disk, a space on a single disk compares its own path.
bool MemberDiskMatches(const SPACE_INFO *pSpace, const char *szDisk)
{
    switch (pSpace->deviceType) {
    case SPACE_DEVICE_MULTI_ARRAY:
    case SPACE_DEVICE_ARRAY:
    case SPACE_DEVICE_HIGH_ARRAYS:
    case SPACE_DEVICE_MIXED_ARRAYS:
    case SPACE_DEVICE_PARTITION3_VG:
        return ArraysHold(pSpace, szDisk, RAID_FILTER_MEMBER_DISK);
    case SPACE_DEVICE_DISK: {
        // Both paths go through VEXADiskPartitionNumRemove before they are compared, and if it
        // fails for either one the space does not match.
        char own[64] = "";
        char asked[64] = "";
        return VEXADiskPartitionNumRemove(pSpace->path, own, sizeof(own)) == 0 &&
               VEXADiskPartitionNumRemove(szDisk, asked, sizeof(asked)) == 0 && std::strcmp(own, asked) == 0;
    }
    // A device type without a member test is not held against the space.
    default:
        return true;
    }
}

} // namespace

int VEXASpaceFilterMatch(const SPACE_FILTER *pFilter, const SPACE_INFO *pSpace)
{
    if (!pFilter || !pSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        // Bad parameters give the same 0 as a space that does not match; only the error code tells
        // them apart.
        return 0;
    }
    const LVM_VG_INFO *pVg = pSpace->pVgInfo;
    // One shared bit is enough: a mask of 5 lets types 1 and 4 through and stops type 2.
    if (pFilter->pSpaceTypeMask && (pSpace->spaceType & *pFilter->pSpaceTypeMask) == 0) {
        return 0;
    }
    if (pFilter->szArrayPath && !ArraysHold(pSpace, pFilter->szArrayPath, RAID_FILTER_ARRAY_PATH)) {
        return 0;
    }
    if (pFilter->szReference && !ReferenceMatches(pSpace, pFilter->szReference)) {
        return 0;
    }
    if (pFilter->szPath && std::strcmp(pSpace->path, pFilter->szPath) != 0) {
        return 0;
    }
    // Only a space that sits on another device has a device path of its own.
    if (pFilter->szDevicePath && (std::strcmp(pSpace->path, pSpace->devicePath) == 0 ||
                                  std::strcmp(pSpace->devicePath, pFilter->szDevicePath) != 0)) {
        return 0;
    }
    // A space without volume group information can't match a filter that asks for one.
    if (pFilter->szVgUuid && (!pVg || std::strcmp(pVg->uuid, pFilter->szVgUuid) != 0)) {
        return 0;
    }
    if (pFilter->szMemberDisk && !MemberDiskMatches(pSpace, pFilter->szMemberDisk)) {
        return 0;
    }
    if (pFilter->pBuildState && pSpace->buildState != *pFilter->pBuildState) {
        return 0;
    }
    if (pFilter->szVgPath && (!pVg || std::strcmp(pVg->path, pFilter->szVgPath) != 0)) {
        return 0;
    }
    return 1;
}
