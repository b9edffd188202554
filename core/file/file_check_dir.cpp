#include <sys/stat.h>

#include "vlibc/file.h"
#include "vlibc/log.h"

extern "C" int VLIBCFileCheckDir(const char *szPath)
{
    // "/" itself is refused with the short paths: no caller asks about it.
    if (!szPath || szPath[0] != '/' || szPath[1] == '\0') {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Parameters error. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return 0;
    }
    struct stat st;
    return stat(szPath, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}
