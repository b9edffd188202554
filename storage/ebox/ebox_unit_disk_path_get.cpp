// The disks of a unit: the device lists of its chips in chain order.
#include <cstring>

#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/format.h"
#include "vlibc/log.h"

int VEXAEBoxUnitDiskPathGet(EBOX_HANDLE *pUnit, char *szBuf, int cbBuf)
{
    VLIBC_CHECK_ARG(((void *)0) != pUnit, 0);
    VLIBC_CHECK_ARG(((void *)0) != szBuf, 0);
    if (cbBuf < storage::internal::kEBoxListBytes) {
        return 0;
    }
    szBuf[0] = '\0';
    std::size_t used = 0;
    for (EBOX_HANDLE *chip = pUnit->next; chip; chip = chip->next) {
        if (!chip->DiskPathGet) {
            continue;
        }
        char list[storage::internal::kEBoxListBytes];
        if (chip->DiskPathGet(chip, list, sizeof(list)) != 1) {
            VLIBC_LOG("Failed to get disk path of Host %u", static_cast<unsigned>(chip->hostNumber));
            return 0;
        }
        // One list for the whole unit: the chips' lists joined by the
        // separator of their items, never cut.
        if (!vlibc::FormatInto(szBuf + used, cbBuf - static_cast<long>(used), "%s%s", used ? "," : "", list)) {
            szBuf[used] = '\0';
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            return 0;
        }
        used += std::strlen(szBuf + used);
    }
    return 1;
}
