/*
 * Creates a uniquely named file and returns a write stream on it. The name is written into
 * szTemplate, which must be modifiable and end in XXXXXX.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

extern "C" FILE *VLIBCFileTempfileOpen(char *szTemplate)
{
    VLIBC_CHECK_ARG(((void *)0) != szTemplate, nullptr);
    vlibc::UniqueFd fd(mkostemp(szTemplate, O_CLOEXEC));
    if (!fd) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return nullptr;
    }
    FILE *out = fdopen(fd.get(), "w");
    if (!out) {
        // The file already exists here, so it is removed rather than left behind.
        unlink(szTemplate);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return nullptr;
    }
    // The stream owns the descriptor from now on.
    fd.release();
    return out;
}
