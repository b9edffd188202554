// Removing one LV of a pool with its pool meta key, under the
// storage-manager lock that serialises changes to the pool's VG.
#include <cstring>
#include <string>

#include "delete_int.h"
#include "lock/lock_int.h"
#include "vexa/lvm.h"
#include "vexa/pool.h"

int VEXASpacePoolLvDelete(const char *szPoolPath, const char *szLvPath)
{
    using storage::internal::LvmNameIsValid;
    if (!szPoolPath || !szLvPath || std::strncmp(szPoolPath, "/dev/", 5) != 0) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const char *szSlash = std::strrchr(szLvPath, '/');
    const std::string lvName = szSlash ? szSlash + 1 : szLvPath;
    if (!LvmNameIsValid(szPoolPath + 5) || !LvmNameIsValid(lvName)) {
        VLIBC_LOG("Bad parameters: lv '%s' of space: %s", lvName.c_str(), szPoolPath);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    storage::internal::StorageManagerLock lock;
    if (!lock.Take()) {
        return -1;
    }
    if (VEXALvmLvRemove(szPoolPath, lvName.c_str()) != 0) {
        VLIBC_LOG("failed to remove lv '%s' of space: %s", lvName.c_str(), szPoolPath);
        VEXASpacePoolLvDevRemove(szPoolPath, lvName.c_str());
        // The LV may still be in the VG: its key (a LUN's name) stays, and
        // the deletion is not reported done.
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    if (VEXASpacePoolMetaDelete(szPoolPath, lvName.c_str()) < 0) {
        VLIBC_LOG("failed to delete meta of lv '%s' of space: %s", lvName.c_str(), szPoolPath);
    }
    return 0;
}
