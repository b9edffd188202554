// A disk in a list of units: its position in its unit's device list and the
// unit's name.
#include <cstring>

#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/format.h"
#include "vlibc/log.h"

// Looks for the first unit whose device list holds the disk and answers the position there, or -1
// when none does, and with a buffer given also writes the unit's name, where a name that does not
// fit turns the answer into -1.
int VEXAEBoxHostListDiskFind(EBOX_HOST_INFO *pUnitList, const char *szDisk, char *szBuf, int cbBuf)
{
    VLIBC_CHECK_ARG(((void *)0) != szDisk, -1);
    for (EBOX_HOST_INFO *unit = pUnitList; unit; unit = unit->next) {
        if (!unit->pDeviceList) {
            continue;
        }
        const int position = VLIBCSzListFind(unit->pDeviceList, szDisk);
        if (position < 0) {
            continue;
        }
        if (szBuf) {
            const char *name = unit->handle.UniqueGet ? unit->handle.UniqueGet(&unit->handle) : EBOX_MODEL_UNKNOWN;
            const std::size_t prefix = std::strlen(storage::internal::kEBoxModelPrefix);
            // The prefix is dropped when present: "Vexamark-QF6" with unit number 2 is written as
            // "QF6-2".
            if (std::strncmp(name, storage::internal::kEBoxModelPrefix, prefix) == 0) {
                name += prefix;
            }
            if (!vlibc::FormatInto(szBuf, cbBuf, "%s-%u", name, static_cast<unsigned>(unit->unitNumber))) {
                VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
                return -1;
            }
        }
        return position;
    }
    return -1;
}
