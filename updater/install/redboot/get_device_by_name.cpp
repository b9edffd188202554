// A flash partition's device, and whether the partition may move.
#include <strings.h>

#include "redboot_int.h"

using namespace updater::internal;

const char *SzUPDTGetDeviceByName(const char *szName)
{
    if (szName == nullptr) {
        VLIBC_LOG_FN("parameter error");
        return nullptr;
    }
    for (const UPDT_REDBOOT_DEV *row = gRedBootDevices; row->szName != nullptr; ++row) {
        if (strcasecmp(row->szName, szName) == 0) {
            return row->szDevice;
        }
    }
    VLIBC_LOG_FN("unknown partition name [%s]", szName);
    return nullptr;
}

int UPDTIsFixedRedBootPartition(const char *szName)
{
    // The boot loader finds these at fixed places of the flash.
    static const char *const kFixed[] = {"vendor", "RedBoot Config", "FIS Directory"};
    if (szName == nullptr) {
        return 0;
    }
    for (const char *fixed : kFixed) {
        if (strcasecmp(fixed, szName) == 0) {
            return 1;
        }
    }
    return 0;
}
