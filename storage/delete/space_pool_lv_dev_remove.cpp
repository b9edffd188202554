// Removing the device nodes of an LV by force, when lvremove could not take
// them away: its node under the VG's folder and its device-mapper device.
#include <fcntl.h>

#include <cstring>
#include <string>

#include "delete_int.h"
#include "vlibc/tool.h"

int VEXASpacePoolLvDevRemove(const char *szPoolPath, const char *szLvName)
{
    using namespace storage::internal;
    if (!szPoolPath || !szLvName || std::strncmp(szPoolPath, "/dev/", 5) != 0) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // Both names end up in paths that are removed recursively: a name LVM
    // would not accept never gets that far.
    const std::string vgName = szPoolPath + 5;
    if (!LvmNameIsValid(vgName) || !LvmNameIsValid(szLvName)) {
        VLIBC_LOG("Bad parameters: lv '%s' of '%s'", szLvName, szPoolPath);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    int rc = 0;
    const std::string node = std::string(szPoolPath) + "/" + szLvName;
    // The step runs /bin/rm -rf itself, as it runs dmsetup after it.
    if (vlibc::RunTool({kDeleteRm, "-rf", node}) != 0) {
        VLIBC_LOG("Failed to remove %s", node.c_str());
        rc = -1;
    }
    const std::string mapper = "/dev/mapper/" + LvDmName(vgName, szLvName);
    const vlibc::UniqueFd log(open(kSpaceDmsetupRemoveLog, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    vlibc::ToolRun how;
    how.outFd = log.get();
    how.errToOutFd = true;
    if (vlibc::RunTool({kDeleteDmsetup, "remove", mapper}, how) != 0) {
        VLIBC_LOG("Failed to remove %s", mapper.c_str());
        rc = -1;
    }
    if (rc != 0) {
        VLIBC_ERR(VLIBC_ERR_CHILD);
    }
    return rc;
}
