// A partition path without its partition number.
#include <cstring>

#include "vexa/disk.h"
#include "vlibc/log.h"

// Copies the path and cuts it at its first digit, so "/dev/sda3" gives "/dev/sda" and a path
// without digits stays whole.
int VEXADiskPartitionNumRemove(const char *szPartPath, char *szDiskPath, int cbDiskPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szPartPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != szDiskPath, -1);
    // An equal length is refused too, because strcpy also writes the NUL.
    if (cbDiskPath < 1 || std::strlen(szPartPath) >= static_cast<size_t>(cbDiskPath)) {
        VLIBC_LOG("buffer size of szDiskPath should be longer than string length of szPartPath");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    std::strcpy(szDiskPath, szPartPath);
    szDiskPath[std::strcspn(szDiskPath, "0123456789")] = '\0';
    return 0;
}
