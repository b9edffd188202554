// A secondary chip joins its unit: its disks after the unit's, its handle
// at the end of the unit's chain.
#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

int VEXAEBoxUnitChipAppend(EBOX_HOST_INFO *pUnit, EBOX_HANDLE *pChip)
{
    VLIBC_CHECK_ARG(((void *)0) != pUnit, 0);
    VLIBC_CHECK_ARG(((void *)0) != pChip, 0);
    char list[storage::internal::kEBoxListBytes];
    if (VEXAEBoxDeviceListGet(pChip, list, sizeof(list)) != 1) {
        return 0;
    }
    if (!pUnit->pDeviceList) {
        pUnit->pDeviceList = VLIBCSzListAlloc(storage::internal::kEBoxNewListBytes);
        if (!pUnit->pDeviceList) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return 0;
        }
    }
    if (storage::internal::EBoxDeviceListSplit(list, &pUnit->pDeviceList) < 0) {
        return 0;
    }
    EBOX_HANDLE **tail = &pUnit->handle.next;
    while (*tail) {
        tail = &(*tail)->next;
    }
    *tail = pChip;
    return 1;
}
