// One SCSI host as a chip record: its number, path, handle and what its
// info file says.
#include <cstring>

#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/format.h"
#include "vlibc/log.h"

namespace storage::internal {

// Builds a chip record from the name of a host folder. The number is parsed first, then the path
// is made from the name, the handle is set up from the path, and only then can the fill step read
// through that handle. Any failure answers 0 and may leave the record partly filled, so the caller
// has to drop it.
bool EBoxHostNumberParse(const char *szHostDir, int &number)
{
    if (std::strncmp(szHostDir, "host", 4) != 0) {
        return false;
    }
    const char *digits = szHostDir + 4;
    // Nine digits at most keep the sum below within a 32-bit int: the largest is 999999999.
    if (!*digits || std::strlen(digits) > 9) {
        return false;
    }
    int n = 0;
    for (const char *p = digits; *p; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        n = n * 10 + (*p - '0');
    }
    number = n;
    return true;
}

} // namespace storage::internal

int VEXAEBoxHostInfoInit(const char *szHostDir, EBOX_HOST_INFO *pHost)
{
    VLIBC_CHECK_ARG(((void *)0) != szHostDir, 0);
    VLIBC_CHECK_ARG(((void *)0) != pHost, 0);
    int number = 0;
    if (!storage::internal::EBoxHostNumberParse(szHostDir, number)) {
        return 0;
    }
    pHost->hostNumber = number;
    pHost->unitNumber = 1;
    if (!vlibc::FormatInto(pHost->szHostPath, sizeof(pHost->szHostPath), "/sys/class/scsi_host/%s/", szHostDir)) {
        return 0;
    }
    return VEXAEBoxHandleGet(pHost->szHostPath, &pHost->handle, number) == 1 && VEXAEBoxHostInfoFill(pHost) == 1 ? 1
                                                                                                                 : 0;
}
