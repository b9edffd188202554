// Removing one logical volume of a group.
#include "lvm_int.h"

// Removes one volume by giving lvremove the group path and the volume name joined by a slash; -f
// suppresses its confirmation, so both names must be right beforehand.
int VEXALvmLvRemove(const char *szVgPath, const char *szLvName)
{
    if (!szVgPath || !szLvName) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const std::vector<std::string> argv = {storage::internal::kLvremove, "-f", std::string(szVgPath) + "/" + szLvName};
    if (storage::internal::LvmToolRun(argv) != 0) {
        VLIBC_LOG("Failed to lvremove %s/%s", szVgPath, szLvName);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    return 0;
}
