// Where a disk sits for the code that numbers disks per container: the
// expansion unit and the position in it, or the bay and disk number.
#include "disk_int.h"
#include "vexa/disk.h"
#include "vexa/ebox.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// Finds a disk's container and its index there. Outside expansion units both come straight from
// the topology; otherwise the disk's device path is searched for in the device lists of the units
// that are powered on. The two outputs are written only when 0 is returned.
int VEXADiskCnrIdxShiftGet(const DISK_TOPOLOGY *pTopology, const char *szDiskPath, int *piContainer, int *piIndex)
{
    VLIBC_CHECK_ARG(((void *)0) != pTopology, -1);
    VLIBC_CHECK_ARG(((void *)0) != szDiskPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != piContainer, -1);
    VLIBC_CHECK_ARG(((void *)0) != piIndex, -1);
    if (pTopology->bayType != DISK_BAY_EUNIT) {
        *piContainer = pTopology->unitIndex;
        *piIndex = pTopology->diskNumber;
        return 0;
    }
    char device[64];
    // Dropping the partition number first lets a partition be looked up by the disk it lies on.
    if (VEXADiskPartitionNumRemove(szDiskPath, device, sizeof(device)) != 0) {
        VLIBC_LOG("Failed to get device name");
        return -1;
    }
    vlibc::Owned<EBOX_HOST_INFO, VEXAEBoxHostInfoFree> units;
    // Only a negative count is an error here: an enumeration that yields no units falls through
    // the loop to the "not found" return.
    if (VEXAEBoxIsSupported() != 1 || VEXAEBoxHostInfoEnum(units.ptr()) < 0) {
        VLIBC_LOG("Failed to enum ebox");
        return -1;
    }
    char devPath[80];
    if (!vlibc::FormatInto(devPath, sizeof(devPath), "/dev/%s", storage::internal::DiskNameOf(device))) {
        VLIBC_LOG("Failed to get device name");
        return -1;
    }
    for (EBOX_HOST_INFO *unit = units.get(); unit; unit = unit->next) {
        if (!unit->pDeviceList || VEXAEBoxHostIsPowerOn(unit) != 1) {
            continue;
        }
        const int position = VLIBCSzListFind(unit->pDeviceList, devPath);
        // Position 0 is a hit, and the reported index counts from 1, so position 4 gives 5.
        if (position >= 0) {
            *piContainer = unit->unitNumber;
            *piIndex = position + 1;
            return 0;
        }
    }
    VLIBC_LOG("Cant't find the location of %s", devPath);
    return -1;
}
