/*
 * Tells whether a path, with symbolic links followed, is a regular file.
 */
#include <sys/stat.h>

#include "vlibc/file.h"

extern "C" int VLIBCFileIsRegFile(const char *szPath)
{
    struct stat st;
    return szPath && stat(szPath, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
}
