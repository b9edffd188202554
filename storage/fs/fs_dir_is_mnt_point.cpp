// Whether a folder is a mount point.
#include <unistd.h>

#include <climits>
#include <string>

#include "vexa/fs.h"
#include "vlibc/log.h"

int VEXAFSDirIsMntPoint(const char *szDir)
{
    VLIBC_CHECK_ARG(((void *)0) != szDir, -1);

    std::string dir(szDir);
    if (dir.empty() || dir[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof(cwd))) {
            return -1;
        }
        // In "/" itself the join must not give "//volume1", which no
        // mount-table entry names.
        const std::string base(cwd);
        dir = (base == "/" ? base : base + "/") + dir;
    }
    const int type = VEXAFSIsInMountTable(dir.c_str());
    if (type < 0) {
        return -1;
    }
    return type == FS_TYPE_NOT_MOUNTED ? 0 : 1;
}
