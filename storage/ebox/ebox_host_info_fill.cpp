// What a chip record keeps of its info file, each read through the
// record's handle.
#include <cstring>

#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/str.h"

namespace storage::internal {

// Turns the driver's texts for one chip into the fields of its record. The IDs and the disk list
// come through the reader slots of the record's handle, and deep sleep comes straight from the
// handle's info file, so the handle must be set up before any getter runs. VEXAEBoxHostInfoFill
// runs the getters in turn and stops at the first failure, leaving the fields read so far in
// place. The comma splitter also serves the merge code, where the list may already hold the disks
// of other chips.
int EBoxDeviceListSplit(const char *szList, VLIBC_SZ_LIST **ppList)
{
    // With 5 items on entry and a failure after 2 more were pushed, the loop below removes those 2
    // and keeps the 5.
    const int before = (*ppList)->count;
    const int pushed = VLIBCStrTok(szList, ",", ppList);
    if (pushed < 0) {
        // A list never holds part of a chip's disks.
        while ((*ppList)->count > before) {
            VLIBCSzListRemoveLast(*ppList);
        }
    }
    return pushed;
}

} // namespace storage::internal

namespace {

using Reader = int (*)(EBOX_HANDLE *, char *, int);

// An identifier read through the handle's slot into a field of 32 bytes.
int IdGet(EBOX_HOST_INFO *pHost, Reader reader, char *szField, int cbField)
{
    char value[storage::internal::kEBoxListBytes];
    if (!reader || reader(&pHost->handle, value, sizeof(value)) != 1) {
        return 0;
    }
    return vlibc::FormatInto(szField, cbField, "%s", value) ? 1 : 0;
}

} // namespace

int VEXAEBoxHostInfoVendorIdGet(EBOX_HOST_INFO *pHost)
{
    VLIBC_CHECK_ARG(((void *)0) != pHost, 0);
    return IdGet(pHost, pHost->handle.VendorIdGet, pHost->szVendorId, sizeof(pHost->szVendorId));
}

int VEXAEBoxHostInfoDeviceIdGet(EBOX_HOST_INFO *pHost)
{
    VLIBC_CHECK_ARG(((void *)0) != pHost, 0);
    return IdGet(pHost, pHost->handle.DeviceIdGet, pHost->szDeviceId, sizeof(pHost->szDeviceId));
}

int VEXAEBoxHostInfoDeviceListGet(EBOX_HOST_INFO *pHost)
{
    VLIBC_CHECK_ARG(((void *)0) != pHost, 0);
    char value[storage::internal::kEBoxListBytes];
    if (!pHost->handle.DiskPathGet || pHost->handle.DiskPathGet(&pHost->handle, value, sizeof(value)) != 1) {
        return 0;
    }
    vlibc::OwnedList list(VLIBCSzListAlloc(storage::internal::kEBoxNewListBytes));
    if (!list) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return 0;
    }
    // The new list is built apart and replaces the record's list only after the split succeeded,
    // so a failure leaves the old one in place.
    if (storage::internal::EBoxDeviceListSplit(value, list.ptr()) < 0) {
        return 0;
    }
    if (pHost->pDeviceList) {
        VLIBCSzListFree(pHost->pDeviceList);
    }
    pHost->pDeviceList = list.release();
    return 1;
}

int VEXAEBoxHostInfoDeepSleepGet(EBOX_HOST_INFO *pHost)
{
    VLIBC_CHECK_ARG(((void *)0) != pHost, 0);
    char value[storage::internal::kEBoxListBytes];
    // A driver that does not tell has no deep sleep.
    pHost->blDeepSleep = VEXAEBoxInfoKeyGet("deepsleep_support", pHost->handle.szInfoFile, value, sizeof(value)) == 1 &&
                                 std::strcmp(value, "yes") == 0
                             ? 1
                             : 0;
    // The answer is 1 even when the key is missing, so a silent driver does not make the whole
    // fill fail.
    return 1;
}

int VEXAEBoxHostInfoFill(EBOX_HOST_INFO *pHost)
{
    VLIBC_CHECK_ARG(((void *)0) != pHost, 0);
    return VEXAEBoxHostInfoVendorIdGet(pHost) == 1 && VEXAEBoxHostInfoDeviceIdGet(pHost) == 1 &&
                   VEXAEBoxHostInfoDeviceListGet(pHost) == 1 && VEXAEBoxHostInfoDeepSleepGet(pHost) == 1
               ? 1
               : 0;
}
