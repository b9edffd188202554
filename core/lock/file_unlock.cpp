// Releases named locks, and forgets them all in a fresh child.
#include <sys/file.h>

#include "lock_int.h"
#include "vlibc/lock.h"
#include "vlibc/log.h"

using core::internal::gLockTable;

int VLIBCFileUnlock(unsigned int mask)
{
    int rc = 0;
    for (VLIBC_LOCK_ENTRY *row = gLockTable; row->bit != 0; ++row) {
        if (!(mask & row->bit) || !row->stream) {
            continue;
        }
        if (row->refcount > 1) {
            --row->refcount;
            continue;
        }
        if (flock(fileno(row->stream), LOCK_UN) != 0) {
            VLIBC_ERR(VLIBC_ERR_UNLOCK);
            rc = -1;
        }
        if (std::fclose(row->stream) != 0) {
            rc = -1;
        }
        row->stream = nullptr;
        row->refcount = 0;
    }
    return rc;
}

int VLIBCFileUnlockAll(void)
{
    // No LOCK_UN: the lock belongs to the open file that a forked child
    // shares with its parent, and unlocking here would release the parent's.
    int rc = 0;
    for (VLIBC_LOCK_ENTRY *row = gLockTable; row->bit != 0; ++row) {
        row->refcount = 0;
        if (row->stream) {
            if (std::fclose(row->stream) != 0) {
                rc = -1;
            }
            row->stream = nullptr;
        }
    }
    return rc;
}
