// The place in the appliance of a disk or partition path.
#include <cctype>
#include <cstring>

#include "disk_int.h"
#include "vexa/disk.h"
#include "vexa/external.h"
#include "vlibc/format.h"
#include "vlibc/log.h"

namespace {

// Turns a path into a DISK_TOPOLOGY: the port check chooses the bay type, VEXADiskPartitionNumGet
// splits off the partition number, and LetterIndex makes a number from 1 of the disk's letter, or
// 0 of anything but a lower-case one. The caller's structure is written only on success.
int LetterIndex(char c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 1 : 0;
}

} // namespace

int VEXADiskPathParse(const char *szPath, DISK_TOPOLOGY *pTopology)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != pTopology, -1);

    const DISK_PORT_TYPE port = VEXAExternalDiskPortCheck(szPath);
    if (port == DISK_PORT_UNKNOWN) {
        VLIBC_LOG("bad paramters: unknown device, disk path: %s", szPath);
        return -1;
    }
    const char *name = storage::internal::DiskNameOf(szPath);
    char base[32];
    const int partition = VEXADiskPartitionNumGet(name, base, sizeof(base));
    if (partition < 0) {
        return -1;
    }
    // For "/dev/sdb2" the base is "sdb", the letter left is "b", and both disk number and
    // partition are 2.
    const char *letters = std::strncmp(base, "sd", 2) == 0 ? base + 2 : base;

    DISK_TOPOLOGY topo = {LetterIndex(letters[0]), 0, 0, partition};
    switch (port) {
    case DISK_PORT_INTERNAL:
        topo.bayType = DISK_BAY_INTERNAL;
        break;
    case DISK_PORT_ESATA:
        topo.bayType = DISK_BAY_ESATA;
        break;
    case DISK_PORT_USB:
        topo.bayType = DISK_BAY_USB;
        break;
    case DISK_PORT_CACHE:
        topo.bayType = DISK_BAY_CACHE;
        break;
    case DISK_PORT_EUNIT:
        topo.bayType = DISK_BAY_EUNIT;
        // On an expansion unit the first letter names the unit: "sdab" gives unit 1, and its disk
        // number is then looked up.
        topo.unitIndex = topo.diskNumber;
        if (std::isalpha(static_cast<unsigned char>(letters[1]))) {
            char devPath[64];
            if (!vlibc::FormatInto(devPath, sizeof(devPath), "/dev/%s", name)) {
                return -1;
            }
            // Positions count from 0, so the first disk becomes 1 and a failed lookup (-1) becomes
            // 0.
            topo.diskNumber = 1 + storage::internal::DiskEunitPosition(devPath);
        }
        break;
    default:
        VLIBC_LOG("Unknown diskType");
        topo.bayType = DISK_BAY_INTERNAL;
        break;
    }
    *pTopology = topo;
    return 0;
}
