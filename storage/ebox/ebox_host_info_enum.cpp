// The expansion units of the appliance: every SCSI host that is a usable
// chip, merged into units.
#include <dirent.h>
#include <fnmatch.h>

#include <cstdlib>
#include <vector>

#include "ebox_int.h"
#include "external/external_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

int VEXAEBoxHostInfoEnum(EBOX_HOST_INFO **ppList)
{
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);
    *ppList = nullptr;

    dirent **entries = nullptr;
    const int count = scandir(storage::internal::kScsiHostDir, &entries, nullptr, alphasort);
    if (count < 0) {
        return -1;
    }
    // scandir hands over the array and every entry in it.
    const vlibc::UniqueMalloc<dirent *> array(entries);
    std::vector<vlibc::UniqueMalloc<dirent>> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        names.emplace_back(entries[i]);
    }

    vlibc::Owned<EBOX_HOST_INFO, VEXAEBoxHostInfoFree> hosts;
    EBOX_HOST_INFO **tail = hosts.ptr();
    for (const vlibc::UniqueMalloc<dirent> &entry : names) {
        const char *name = entry.get()->d_name;
        if (fnmatch("host*", name, 0) != 0) {
            continue;
        }
        vlibc::Owned<EBOX_HOST_INFO, VEXAEBoxHostInfoFree> host(
            static_cast<EBOX_HOST_INFO *>(std::calloc(1, sizeof(EBOX_HOST_INFO))));
        if (!host) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return -1;
        }
        host.get()->handle.Semid = -1;
        if (VEXAEBoxHostInfoInit(name, host.get()) == 1) {
            *tail = host.release();
            tail = &(*tail)->next;
        }
    }

    // The host list goes whatever the merge finds: a caller told that
    // there is no unit has nothing to free.
    EBOX_HOST_INFO *units = VEXAEBoxHostInfoMerge(hosts.get());
    if (!units) {
        return 0;
    }
    int unitCount = 0;
    for (const EBOX_HOST_INFO *unit = units; unit; unit = unit->next) {
        ++unitCount;
    }
    *ppList = units;
    return unitCount;
}

void VEXAEBoxHostInfoFree(EBOX_HOST_INFO *pList)
{
    while (pList) {
        EBOX_HOST_INFO *next = pList->next;
        if (pList->pDeviceList) {
            VLIBCSzListFree(pList->pDeviceList);
        }
        VEXAEBoxHandleFree(pList->handle.next);
        std::free(pList);
        pList = next;
    }
}
