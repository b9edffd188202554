/*
 * A thin wrapper over rename, so it cannot move across file systems.
 */
#include <cstdio>

#include "vlibc/file.h"

extern "C" int VLIBCFileRename(const char *szOldPath, const char *szNewPath)
{
    return rename(szOldPath, szNewPath);
}
