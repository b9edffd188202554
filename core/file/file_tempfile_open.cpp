#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "vlibc/file.h"
#include "vlibc/log.h"

extern "C" FILE *VLIBCFileTempfileOpen(char *szTemplate)
{
    VLIBC_CHECK_ARG(((void *)0) != szTemplate, nullptr);
    int fd = mkostemp(szTemplate, O_CLOEXEC);
    if (fd < 0) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return nullptr;
    }
    FILE *out = fdopen(fd, "w");
    if (!out) {
        close(fd);
        unlink(szTemplate);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return nullptr;
    }
    return out;
}
