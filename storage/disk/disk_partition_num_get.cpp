// The partition number that ends a disk or partition path.
#include <cstring>

#include "vexa/disk.h"
#include "vlibc/format.h"
#include "vlibc/log.h"

int VEXADiskPartitionNumGet(const char *szPath, char *szName, int cbName)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != szName, -1);
    VLIBC_CHECK_ARG(2 <= cbName, -1);

    // The name is all before the first digit 1 to 9, so that "md0" keeps
    // its 0 and "sda10" gives 10.
    char format[32];
    if (!vlibc::FormatInto(format, sizeof(format), "%%%d[^1-9]%%d", cbName - 1)) {
        return -1;
    }
    std::memset(szName, 0, static_cast<size_t>(cbName));
    int number = 0;
    std::sscanf(szPath, format, szName, &number);
    const size_t nameLen = std::strlen(szName);
    if (std::strcmp(szName, szPath) == 0) {
        return 0;
    }
    // A name cut at the buffer's end would answer for another disk.
    if (nameLen == static_cast<size_t>(cbName - 1) && (szPath[nameLen] < '1' || szPath[nameLen] > '9')) {
        szName[0] = '\0';
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return number;
}
