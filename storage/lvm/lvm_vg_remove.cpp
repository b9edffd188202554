// Removing a volume group of the system and its folder under "/dev".
#include "lvm_int.h"

int VEXALvmVgRemove(const char *szVgPath)
{
    // Only a group of the system's own form is ever removed: the folder of
    // the path is removed recursively afterwards.
    if (!storage::internal::LvmIsVgPath(szVgPath)) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const std::vector<std::string> vgremove = {storage::internal::kVgremove, "-f", szVgPath};
    if (storage::internal::LvmToolRun(vgremove) != 0) {
        VLIBC_LOG("Failed to vgremove '%s'", szVgPath);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    // The step runs /bin/rm -rf itself, as the other LVM steps run their tools.
    const std::vector<std::string> rm = {storage::internal::kRm, "-rf", szVgPath};
    if (storage::internal::LvmToolRun(rm) != 0) {
        VLIBC_LOG("Failed to rm -rf '%s'", szVgPath);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    return 0;
}
