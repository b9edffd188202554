// Finding a disk among the members of an array.
#include <cstring>

#include "raid_int.h"
#include "vexa/disk.h"

int VEXARaidDiskListSearch(RAID_DISK *pMembers, const char *szDisk, RAID_DISK **ppMember)
{
    if (!szDisk) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // Members are partitions: the disk /dev/sdb finds the member /dev/sdb5.
    char disk[64] = "";
    if (VEXADiskPartitionNumGet(szDisk, disk, sizeof(disk)) < 0) {
        return -1;
    }
    for (RAID_DISK *p = pMembers; p; p = p->pNext) {
        char member[64] = "";
        if (VEXADiskPartitionNumGet(p->path, member, sizeof(member)) < 0) {
            continue;
        }
        if (std::strcmp(disk, member) == 0) {
            if (ppMember) {
                *ppMember = p;
            }
            return 1;
        }
    }
    return 0;
}
