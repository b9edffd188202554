// The disks of one port type.
#include <glob.h>

#include <cstring>

#include "disk/disk_int.h"
#include "vexa/external.h"
#include "vlibc/format.h"
#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// *ppList must already be an allocated list. Matching names are added to what it holds, and the
// sort at the end covers old and new entries together. Names added before a failed push stay in
// the list.
int VEXAExternalDiskPortEnum(DISK_PORT_TYPE type, VLIBC_SZ_LIST **ppList)
{
    if (!ppList || !*ppList || type == DISK_PORT_UNKNOWN) {
        VLIBC_LOG("device name list can not be NULL");
        return -1;
    }
    const char *format = "/sys/block/%s*";
    const char *prefix = "sd";
    // The type chooses the pattern: USB gives "/sys/block/sd*", ISD "/sys/block/isd*", and BOOT
    // exactly "/sys/block/vexaboot". The five types that share "sd" are told apart only later, by
    // VEXAExternalDiskPortCheck.
    switch (type) {
    case DISK_PORT_INTERNAL:
    case DISK_PORT_ESATA:
    case DISK_PORT_EUNIT:
    case DISK_PORT_USB:
    case DISK_PORT_CACHE:
        break;
    case DISK_PORT_BOOT:
        format = "/sys/block/%s";
        prefix = "vexaboot";
        break;
    case DISK_PORT_ISD:
        prefix = "isd";
        break;
    default:
        VLIBC_LOG("disk port type doesn't exist");
        return -1;
    }
    char pattern[64];
    if (!vlibc::FormatInto(pattern, sizeof(pattern), format, prefix)) {
        return -1;
    }
    glob_t found{};
    // What glob allocates is released on every return, also after a failed glob.
    const vlibc::Owned<glob_t, globfree> foundOwner(&found);
    const int rc = glob(pattern, 0, nullptr, &found);
    // No matching device is an empty result, not an error; the list is left as it came.
    if (rc == GLOB_NOMATCH) {
        return 0;
    }
    if (rc != 0) {
        if (rc == GLOB_NOSPACE) {
            VLIBC_LOG("out of memory to alloc glob function when looking for:%s", pattern);
        } else {
            VLIBC_LOG("read error :%s", pattern);
        }
        return -1;
    }
    for (size_t i = 0; i < found.gl_pathc; ++i) {
        const char *name = storage::internal::LastComponent(found.gl_pathv[i]);
        // The push is tried only for a name of the wanted type, so a name of another type never
        // counts as a failure.
        if (VEXAExternalDiskPortCheck(name) == type && VLIBCSzListPush(ppList, name) < 0) {
            return -1;
        }
    }
    VLIBCSzListSort(*ppList, VLIBC_SZ_LIST_SORT_BYTE);
    return 0;
}
