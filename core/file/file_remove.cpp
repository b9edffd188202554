// Plain wrappers, so that callers name one family for file removal.
#include <unistd.h>

#include <cstdio>

#include "vlibc/file.h"

extern "C" int VLIBCFileRemove(const char *szPath)
{
    return remove(szPath);
}

extern "C" int VLIBCFileUnlink(const char *szPath)
{
    return unlink(szPath);
}
