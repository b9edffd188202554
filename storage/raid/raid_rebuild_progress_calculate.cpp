// The synchronisation progress of several arrays together.
#include <fcntl.h>

#include "raid_int.h"

// Adds up the synchronisation counters of the listed arrays. Idle arrays add nothing and starting
// ones add only their total, so one at 30 of 100 and one starting with 200 give 30 of 300. The
// results are written only after all arrays were read; one that cannot be opened or queried fails
// the whole call.
int VEXARaidRebuildProgressCalculate(const VLIBC_SZ_LIST *pSzPaths, uint64_t *pDone, uint64_t *pTotal)
{
    if (!pSzPaths || !pDone || !pTotal) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    uint64_t done = 0;
    uint64_t total = 0;
    for (int i = 0; i < pSzPaths->count; ++i) {
        const char *path = VLIBCSzListGet(pSzPaths, i);
        const vlibc::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
        if (!fd) {
            VLIBC_LOG("Failed to open %s, errno=%m", path);
            VLIBC_ERR(VLIBC_ERR_OPEN);
            return -1;
        }
        RAID_SYNC_STATUS sync{};
        if (VEXARaidRebuildStatusGet(fd.get(), &sync) != 0) {
            VLIBC_LOG("Failed to get rebuilding status for %s, errno=0X%X", path, VLIBCErrorCodeGet());
            return -1;
        }
        if (sync.state == RAID_SYNC_RUNNING) {
            done += sync.done;
            total += sync.total;
        } else if (sync.state == RAID_SYNC_STARTING) {
            total += sync.total;
        }
    }
    *pDone = done;
    *pTotal = total;
    return 0;
}
