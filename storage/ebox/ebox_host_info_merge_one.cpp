// One host into the list of units (a primary chip) or into the list of
// secondary chips kept in EMID order.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace storage::internal {

// Copies one scanned chip into a fresh record and links that into the caller's list. A primary
// chip gets a unit handle with a chip handle behind it, its disks and a unit number, and goes to
// the tail; another chip gets a chip handle only and is inserted by rising EMID. The record is
// owned locally until it is linked, so a failure on the way frees it and leaves the list as it
// was.
int EBoxUnitNumberFromSeq(const VLIBC_SZ_LIST *pSeq, const char *szFirstDevice)
{
    const char *name = std::strncmp(szFirstDevice, "/dev/", 5) == 0 ? szFirstDevice + 5 : szFirstDevice;
    for (int i = 0; i < pSeq->count; ++i) {
        const char *item = VLIBCSzListGet(pSeq, i);
        // The item only has to begin the name, and the first match wins: with the items sda and
        // sdb, /dev/sdb gives 2.
        if (item && *item && std::strncmp(name, item, std::strlen(item)) == 0) {
            return i + 1;
        }
    }
    return 0;
}

} // namespace storage::internal

namespace {

using HostOwner = vlibc::Owned<EBOX_HOST_INFO, VEXAEBoxHostInfoFree>;

// The EMID of a secondary chip's record as a number; ULONG_MAX when it
// cannot be read (such a record was never inserted).
unsigned long EmidOf(EBOX_HOST_INFO *pHost)
{
    char emid[storage::internal::kEBoxKeyBytes];
    unsigned long value = 0;
    if (VEXAEBoxHostInfoDeviceEmidGet(&pHost->handle, emid, sizeof(emid)) != 1 ||
        !storage::internal::EBoxParseEmid(emid, value)) {
        // No parsed EMID can equal this mark, since at most nine digits are accepted.
        return ULONG_MAX;
    }
    return value;
}

bool PrimaryFill(EBOX_HOST_INFO *pUnit, const VLIBC_SZ_LIST *pSeq)
{
    // handle.next is null in the fresh record, so the unit handle must be set up before the chip
    // handle can be filled through it.
    if (VEXAEBoxUnitHandleGet(pUnit->szHostPath, &pUnit->handle, pUnit->hostNumber) != 1 ||
        VEXAEBoxHandleGet(pUnit->szHostPath, pUnit->handle.next, pUnit->hostNumber) != 1) {
        return false;
    }
    pUnit->pDeviceList = VLIBCSzListAlloc(storage::internal::kEBoxNewListBytes);
    if (!pUnit->pDeviceList) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return false;
    }
    char list[storage::internal::kEBoxListBytes];
    // A device list that cannot be read is no failure here: the unit keeps an empty list, which is
    // refused further down only when there is an order to look it up in.
    if (VEXAEBoxDeviceListGet(pUnit->handle.next, list, sizeof(list)) == 1 &&
        storage::internal::EBoxDeviceListSplit(list, &pUnit->pDeviceList) < 0) {
        return false;
    }
    if (!pSeq) {
        pUnit->unitNumber = 1;
        return true;
    }
    // The order names units by their first disk.
    if (pUnit->pDeviceList->count == 0) {
        return false;
    }
    // A unit that the order does not name gets number 0 and is still kept.
    pUnit->unitNumber = storage::internal::EBoxUnitNumberFromSeq(pSeq, VLIBCSzListGet(pUnit->pDeviceList, 0));
    return true;
}

} // namespace

int VEXAEBoxHostInfoMergeOne(EBOX_HOST_INFO **ppList, EBOX_HOST_INFO *pHost, const VLIBC_SZ_LIST *pSeq)
{
    VLIBC_CHECK_ARG(((void *)0) != ppList, 0);
    VLIBC_CHECK_ARG(((void *)0) != pHost, 0);
    HostOwner record(static_cast<EBOX_HOST_INFO *>(std::calloc(1, sizeof(EBOX_HOST_INFO))));
    if (!record) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return 0;
    }
    EBOX_HOST_INFO *r = record.get();
    // The handle and the disk list are not copied: freeing a record frees its own, so a shared
    // pointer would be freed twice.
    std::memcpy(r->szVendorId, pHost->szVendorId, sizeof(r->szVendorId));
    std::memcpy(r->szDeviceId, pHost->szDeviceId, sizeof(r->szDeviceId));
    std::memcpy(r->szHostPath, pHost->szHostPath, sizeof(r->szHostPath));
    r->hostNumber = pHost->hostNumber;
    r->blDeepSleep = pHost->blDeepSleep;
    // calloc left 0 here, which can be a real semaphore id, while -1 cannot.
    r->handle.Semid = -1;

    if (VEXAEBoxIsPrimary(pHost) == 1) {
        if (!PrimaryFill(r, pSeq)) {
            return 0;
        }
        EBOX_HOST_INFO **tail = ppList;
        while (*tail) {
            tail = &(*tail)->next;
        }
        *tail = record.release();
        return 1;
    }

    if (VEXAEBoxHandleGet(r->szHostPath, &r->handle, r->hostNumber) != 1) {
        return 0;
    }
    const unsigned long emid = EmidOf(r);
    if (emid == ULONG_MAX) {
        VLIBC_LOG("Failed to get EMID of %s", r->szHostPath);
        return 0;
    }
    // After the chips of the same EMID: the chips keep the host order.
    EBOX_HOST_INFO **at = ppList;
    // With 2, 3, 3, 5 in the list, a new 3 goes just before the 5.
    while (*at && EmidOf(*at) <= emid) {
        at = &(*at)->next;
    }
    r->next = *at;
    *at = record.release();
    return 1;
}
