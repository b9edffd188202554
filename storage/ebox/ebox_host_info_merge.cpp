// Chips into units: every primary chip heads a unit, every secondary chip
// joins the unit whose primary sits on the same SATA host (or, failing
// that, the same port).
#include <cstdlib>
#include <cstring>

#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/str.h"

namespace {

using Reader = int (*)(EBOX_HANDLE *, char *, int);

// The first unit whose first chip reads the same value as the chip.
EBOX_HOST_INFO *UnitWithSame(EBOX_HOST_INFO *pUnits, Reader reader, const char *szValue)
{
    for (EBOX_HOST_INFO *unit = pUnits; unit; unit = unit->next) {
        char value[storage::internal::kEBoxKeyBytes];
        if (unit->handle.next && reader(unit->handle.next, value, sizeof(value)) == 1 &&
            std::strcmp(value, szValue) == 0) {
            return unit;
        }
    }
    return nullptr;
}

// Joins the secondary chip to its unit: true when it joined one.
bool JoinUnit(EBOX_HOST_INFO *pUnits, EBOX_HOST_INFO *pSecondary)
{
    char sataHost[storage::internal::kEBoxKeyBytes];
    if (VEXAEBoxSataHostGet(&pSecondary->handle, sataHost, sizeof(sataHost)) != 1) {
        return false;
    }
    auto *chip = static_cast<EBOX_HANDLE *>(std::calloc(1, sizeof(EBOX_HANDLE)));
    if (!chip) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return false;
    }
    if (VEXAEBoxHandleGet(pSecondary->szHostPath, chip, pSecondary->hostNumber) == 1) {
        EBOX_HOST_INFO *unit = UnitWithSame(pUnits, VEXAEBoxSataHostGet, sataHost);
        if (unit && VEXAEBoxUnitChipAppend(unit, chip) == 1) {
            return true;
        }
        char portNo[storage::internal::kEBoxKeyBytes];
        if (VEXAEBoxPortNoGet(chip, portNo, sizeof(portNo)) == 1) {
            unit = UnitWithSame(pUnits, VEXAEBoxPortNoGet, portNo);
            if (unit && VEXAEBoxUnitChipAppend(unit, chip) == 1) {
                return true;
            }
        }
    }
    std::free(chip);
    return false;
}

} // namespace

EBOX_HOST_INFO *VEXAEBoxHostInfoMerge(EBOX_HOST_INFO *pHostList)
{
    // The unit order, when another part of the appliance wrote one.
    vlibc::OwnedList seq;
    char order[storage::internal::kEBoxListBytes];
    if (VLIBCFileGetKeyValue(storage::internal::kEBoxUnitSeqFile, storage::internal::kEBoxUnitSeqKey, order,
                             sizeof(order), 0) > 1) {
        seq.reset(VLIBCSzListAlloc(storage::internal::kEBoxNewListBytes));
        if (!seq) {
            VLIBC_LOG("no mem space available.");
            return nullptr;
        }
        if (VLIBCStrTok(order, ",", seq.ptr()) < 0) {
            VLIBC_LOG("failed to parse host sequence.");
            return nullptr;
        }
    }

    vlibc::Owned<EBOX_HOST_INFO, VEXAEBoxHostInfoFree> units;
    vlibc::Owned<EBOX_HOST_INFO, VEXAEBoxHostInfoFree> secondaries;
    for (EBOX_HOST_INFO *host = pHostList; host; host = host->next) {
        const bool primary = VEXAEBoxIsPrimary(host) == 1;
        if (VEXAEBoxHostInfoMergeOne(primary ? units.ptr() : secondaries.ptr(), host, primary ? seq.get() : nullptr) !=
            1) {
            VLIBC_LOG("failed to merge host %u", static_cast<unsigned>(host->hostNumber));
        }
    }
    if (units) {
        for (EBOX_HOST_INFO *secondary = secondaries.get(); secondary; secondary = secondary->next) {
            JoinUnit(units.get(), secondary);
        }
    }
    return units.release();
}
