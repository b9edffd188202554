// The partition paths a plan makes.
#include "prepare_int.h"
#include "vexa/disk.h"

// Turns a plan into device paths, entry by entry and disk by disk, pushing each path onto a list
// that the caller must have allocated already. A null plan succeeds and adds nothing, while a
// failure midway returns -1 with the earlier paths still in the list.
int VEXASpacePartitionDump2List(const SPACE_PARTITION_LIST *pPlan, VLIBC_SZ_LIST **ppList)
{
    if (!ppList || !*ppList) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    for (const SPACE_PARTITION_LIST *e = pPlan; e; e = e->pNext) {
        for (int i = 0; e->pDisks && i < e->pDisks->count; ++i) {
            const char *disk = VLIBCSzListGet(e->pDisks, i);
            char path[16];
            // A whole-disk entry has no partition number to append, so the disk's own path is the
            // result.
            if (e->partNo == SPACE_PARTITION_WHOLE_DISK) {
                if (!vlibc::FormatInto(path, sizeof(path), "%s", disk)) {
                    VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
                    return -1;
                }
            } else if (VEXADiskDevicePartitionPathGet(disk, e->partNo, path, sizeof(path)) != 0) {
                return -1;
            }
            if (VLIBCSzListPush(ppList, path) < 0) {
                return -1;
            }
        }
    }
    return 0;
}
