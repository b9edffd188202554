// Finding an array in a list by path, member, partition or sync state.
#include <cstring>

#include "raid_int.h"
#include "vexa/disk.h"

namespace {

// Decides which levels the search for a synchronising array can match; raid0, linear and raid10
// are not among them.
bool IsRedundant(int level)
{
    return level == RAID_LEVEL_RAID1 || level == RAID_LEVEL_RAID5 || level == RAID_LEVEL_RAID6;
}

} // namespace

// Returns 1 with the first matching array, 0 for none. The record handed out still belongs to the
// list, so it must not be freed or used after the list is.
int VEXARaidListSearch(RAID_LIST *pList, const RAID_LIST_FILTER *pFilter, RAID_INFO **ppInfo)
{
    if (!pFilter) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    for (RAID_LIST *node = pList; node; node = node->pNext) {
        RAID_INFO *pInfo = node->pInfo;
        if (!pInfo) {
            VLIBC_LOG("RAID_INFO is NULL");
            continue;
        }
        bool matched = false;
        if (pFilter->szPath) {
            if (pFilter->pathMode == RAID_FILTER_ARRAY_PATH) {
                // An array path is a strict condition: a mismatch drops the node before the other
                // criteria are tried. A member or partition that does not match only leaves the
                // node unmatched.
                if (std::strcmp(pFilter->szPath, pInfo->path) != 0) {
                    continue;
                }
                matched = true;
            } else if (pFilter->pathMode == RAID_FILTER_MEMBER_DISK) {
                matched = VEXARaidDiskListSearch(pInfo->pDisks, pFilter->szPath, nullptr) == 1;
            }
        }
        if (pFilter->pPartition) {
            DISK_TOPOLOGY topology{};
            const char *first = pInfo->pDisks ? pInfo->pDisks->path : "";
            if (VEXADiskPathParse(first, &topology) != 0) {
                VLIBC_LOG("Failed to parse disk path: %s", first);
                continue;
            }
            // The first member stands for the whole array here.
            if (topology.partitionNumber == *pFilter->pPartition) {
                matched = true;
            }
        }
        bool taken = matched;
        if (pFilter->pSyncState) {
            // The sync state can add a match but not take one away: a node already matched by path
            // is taken even if its state differs from the one asked for.
            if (pInfo->sync.state == RAID_SYNC_IDLE && *pFilter->pSyncState == 0) {
                taken = true;
            } else if (pInfo->sync.state != RAID_SYNC_IDLE && *pFilter->pSyncState == 1 && IsRedundant(pInfo->level)) {
                taken = true;
            }
        }
        if (taken) {
            if (ppInfo) {
                *ppInfo = pInfo;
            }
            return 1;
        }
    }
    return 0;
}
