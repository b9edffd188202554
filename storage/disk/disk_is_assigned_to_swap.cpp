// Whether an internal disk is one of the swap disks.
#include <algorithm>
#include <string>

#include "disk_int.h"
#include "vexa/disk.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

namespace {

// The copy under /tmp is made at boot; the settings file is read in its
// place only once per process, so that a missing copy does not make every
// query read the settings.
bool gSettingsRead = false;

} // namespace

int VEXADiskIsAssignedToSwap(const char *szDiskPath)
{
    using namespace storage::internal;
    DISK_TOPOLOGY topo;
    if (!szDiskPath || VEXADiskPathParse(szDiskPath, &topo) != 0) {
        return -1;
    }
    if (topo.bayType != DISK_BAY_INTERNAL) {
        return 0;
    }
    char value[256] = "";
    if (VLIBCConfInfoGetKeyvalFromTmp(kSwapDisksKey, value, sizeof(value)) != 0) {
        value[0] = '\0';
        if (!gSettingsRead) {
            gSettingsRead = true;
            if (VLIBCFileGetKeyValue(vlibc::kSystemSettings, kSwapDisksKey, value, sizeof(value), 0) > 1) {
                VLIBCConfInfoCopyKeyvalToTmp(kSwapDisksKey);
            } else {
                value[0] = '\0';
            }
        }
    }
    const std::string_view text(value);
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return 2;
    }
    const std::vector<std::string> items = SwapDiskItems(text.substr(0, text.find_last_not_of(" \t\r\n") + 1));
    if (items.empty()) {
        VLIBC_LOG("Key token failed, %s", value);
        return -1;
    }
    return std::find(items.begin(), items.end(), std::to_string(topo.diskNumber)) != items.end() ? 1 : 0;
}
