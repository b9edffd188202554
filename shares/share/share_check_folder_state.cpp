// Whether a share folder is there.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "share_int.h"

// Relies on stat, which follows symbolic links: 1 for a directory, 0 for a missing path or another
// kind of file, -1 when stat cannot tell.
int VEXAShareCheckFolderState(const char *szPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);
    VLIBC_CHECK_ARG('/' == szPath[0] && 2 <= std::strlen(szPath), -1);
    struct stat st;
    if (stat(szPath, &st) != 0) {
        // ENOTDIR means a parent in the path is not a directory, so nothing can exist below it.
        if (errno == ENOENT || errno == ENOTDIR) {
            return 0;
        }
        VLIBC_LOG("stat(%s) failed. errno=%d/%m", szPath, errno);
        VLIBC_ERR(VLIBC_ERR_STAT);
        return -1;
    }
    return S_ISDIR(st.st_mode) ? 1 : 0;
}
