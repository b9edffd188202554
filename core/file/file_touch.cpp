/*
 * Makes sure a file exists at a path, creating an empty one where needed.
 */
#include <cstdio>

#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

extern "C" int VLIBCFileTouch(const char *szPath)
{
    if (!szPath) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // Checked first, because opening with "w" would empty an existing file.
    if (VLIBCFileIsRegFile(szPath)) {
        return 0;
    }
    const vlibc::UniqueFile f(fopen(szPath, "we"));
    if (!f) {
        VLIBC_LOG("file exist: %s, errno=%m", szPath);
        return -1;
    }
    return 0;
}
