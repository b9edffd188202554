// The layout version shared by a set of disks.
#include "vexa/partition.h"
#include "vlibc/conf.h"
#include "vlibc/log.h"

// Finds the one layout version that all the listed disks share, and fails at the first disk that
// is unrecognised or differs. The caller's version is stored only once every disk agrees.
int VEXAPartitionLayoutGetByDisk(const VLIBC_SZ_LIST *pDiskList, int *piVersion)
{
    if (!pDiskList || pDiskList->count <= 0 || !piVersion) {
        VLIBC_LOG("BAD PARAMETERS");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const int raid = VLIBCConfSupportRaid();
    int last = -1;
    for (int i = 0; i < pDiskList->count; ++i) {
        const char *szDisk = VLIBCSzListGet(pDiskList, i);
        int version = 0;
        if (!szDisk || VEXAPartitionCheckLayout(szDisk, raid, &version) != 1) {
            VLIBC_LOG("Partition layout is not recognized on disk '%s'", szDisk ? szDisk : "");
            return -1;
        }
        // The -1 marks that no disk has been read yet: versions 7, 7 pass, while 7, 6 fail at the
        // second disk.
        if (last != -1 && version != last) {
            VLIBC_LOG("Partition layout is not the same of disk '%s' (layout version: %d), last version layout is '%d'",
                      szDisk, version, last);
            return -1;
        }
        last = version;
    }
    *piVersion = last;
    return 0;
}
