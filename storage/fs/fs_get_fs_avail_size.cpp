// Room left for ordinary users on the file system of a path.
#include <sys/statfs.h>

#include "vexa/fs.h"
#include "vlibc/log_bare.h"

unsigned long long VEXAGetFSAvailSize(const char *szPath)
{
    if (!szPath) {
        VLIBC_LOG_FN_BARE("bad parameter");
        return 0;
    }
    struct statfs st;
    if (statfs(szPath, &st) != 0) {
        return 0;
    }
    return static_cast<unsigned long long>(st.f_bsize) * st.f_bavail;
}
