// Adding an internal disk to the swap disks, or taking it out.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "disk_int.h"
#include "vexa/disk.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/lock.h"
#include "vlibc/log.h"

namespace {

// Holds lock_vexainfo for one read-modify-write of the settings file, so
// that no other writer's change is lost between the read and the rename.
class SettingsLock {
public:
    SettingsLock() : held_(VLIBCFileLock(VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_EX, 5) == 0) {}
    ~SettingsLock()
    {
        if (held_) {
            VLIBCFileUnlock(VLIBC_LOCK_VEXAINFO);
        }
    }
    SettingsLock(const SettingsLock &) = delete;
    SettingsLock &operator=(const SettingsLock &) = delete;
    bool held() const { return held_; }

private:
    bool held_;
};

} // namespace

int VEXADiskAssignToSwap(const char *szDiskPath, int iOperation)
{
    using namespace storage::internal;
    DISK_TOPOLOGY topo;
    if (!szDiskPath || VEXADiskPathParse(szDiskPath, &topo) != 0) {
        VLIBC_LOG("Failed to parse disk %s topology", szDiskPath ? szDiskPath : "(null)");
        return -1;
    }
    if (topo.bayType != DISK_BAY_INTERNAL) {
        return 0;
    }
    const SettingsLock lock;
    if (!lock.held()) {
        VLIBC_LOG("Error happened when trying to set key %s in %s", kSwapDisksKey, vlibc::kSystemSettings);
        return -1;
    }
    char value[256] = "";
    if (VLIBCFileGetKeyValue(vlibc::kSystemSettings, kSwapDisksKey, value, sizeof(value), 0) < 0) {
        VLIBC_LOG("Error happened when trying to get key %s from %s", kSwapDisksKey, vlibc::kSystemSettings);
        return -1;
    }
    std::vector<std::string> items = SwapDiskItems(value);
    const std::string number = std::to_string(topo.diskNumber);
    const auto listed = std::find(items.begin(), items.end(), number);
    if (iOperation == DISK_SWAP_ADD && listed == items.end()) {
        items.push_back(number);
    } else if (iOperation == DISK_SWAP_REMOVE && listed != items.end()) {
        items.erase(listed);
    }

    std::string joined;
    for (const std::string &item : items) {
        joined += joined.empty() ? item : " " + item;
    }
    if (joined.empty()) {
        if (VLIBCFileRemoveKey(vlibc::kSystemSettings, kSwapDisksKey) < 0) {
            VLIBC_LOG("Error happened when trying to set key %s in %s", kSwapDisksKey, vlibc::kSystemSettings);
            return -1;
        }
        // The copy would go on listing the disk: without the key there is
        // nothing to copy over it.
        unlink(kSwapDisksCopy);
        return 0;
    }
    if (VLIBCFileSetKeyValue(vlibc::kSystemSettings, kSwapDisksKey, joined.c_str(), "%s=\"%s\"\n") < 0) {
        VLIBC_LOG("Error happened when trying to set key %s in %s", kSwapDisksKey, vlibc::kSystemSettings);
        return -1;
    }
    VLIBCConfInfoCopyKeyvalToTmp(kSwapDisksKey);
    return 0;
}
