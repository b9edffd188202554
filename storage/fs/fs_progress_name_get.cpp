// The name under which the appliance's tools report progress for a device.
#include <cstring>

#include "vexa/fs.h"
#include "vlibc/format.h"
#include "vlibc/log.h"

int VEXAFSProgressNameGet(const char *szDevPath, char *szName, int cbName)
{
    VLIBC_CHECK_ARG(((void *)0) != szDevPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != szName, -1);
    VLIBC_CHECK_ARG(0 < cbName, -1);

    const char *name = szDevPath;
    const bool isDev = std::strncmp(szDevPath, "/dev/", 5) == 0;
    if (isDev) {
        name = szDevPath + 5;
    } else if (const char *slash = std::strrchr(szDevPath, '/')) {
        name = slash + 1;
    }
    if (!vlibc::FormatInto(szName, cbName, "%s", name)) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    // "/dev/mapper/vg1-volume_1" reports as "mapper.vg1-volume_1": the
    // progress file name must stay one component.
    if (isDev) {
        for (char *p = szName; *p; ++p) {
            if (*p == '/') {
                *p = '.';
            }
        }
    }
    return 0;
}
