// What the space-lock family gives the other storage families: the
// storage-manager lock over LVM volume groups held for one scope.
#pragma once

#include "vexa/lock.h"
#include "vlibc/log.h"

namespace storage::internal {

// The storage manager's lock (bit 0x2), taken with its usual time-out and
// released when the owner goes, on every path out.
class StorageManagerLock {
public:
    static constexpr int kSeconds = 10;

    StorageManagerLock() = default;
    StorageManagerLock(const StorageManagerLock &) = delete;
    StorageManagerLock &operator=(const StorageManagerLock &) = delete;
    ~StorageManagerLock() { Release(); }

    // False after logging when another holder kept it past the time-out.
    bool Take()
    {
        id_ = VEXASpaceLock(SPACE_LOCK_LVM_VG, kSeconds);
        if (id_ < 0) {
            VLIBC_LOG("lock 'storage manager failed, vexaerr=" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return false;
        }
        return true;
    }

    void Release()
    {
        if (id_ >= 0) {
            VEXASpaceUnlock(id_);
            id_ = -1;
        }
    }

private:
    int id_ = -1;
};

} // namespace storage::internal
