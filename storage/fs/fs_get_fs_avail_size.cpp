// Room left for ordinary users on the file system of a path.
#include <sys/statfs.h>

#include "storage_int.h"
#include "vexa/fs.h"

unsigned long long VEXAGetFSAvailSize(const char *szPath)
{
    if (!szPath) {
        syslog(LOG_ERR, "%s(%d)bad parameter", __func__, __LINE__);
        return 0;
    }
    struct statfs st;
    if (statfs(szPath, &st) != 0) {
        return 0;
    }
    return static_cast<unsigned long long>(st.f_bsize) * st.f_bavail;
}
