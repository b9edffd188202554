// Failing and removing a member of an array with mdadm.
#include <cstring>
#include <string>
#include <vector>

#include "raid_int.h"
#include "vlibc/pause.h"

namespace {

constexpr int kFaultLooks = 6;
// What a member that still serves the array reports.
constexpr int kServing = RAID_DISK_IN_SYNC | RAID_DISK_REBUILDING | RAID_DISK_HOT_SPARE;

enum class Look { Left, Serving, Failed };

// Whether the device has stopped serving the array.
Look LookAtMember(const char *szRaid, const char *szDevice)
{
    RAID_DISK *pRaw = nullptr;
    if (VEXARaidDiskListGet(szRaid, &pRaw) != 0) {
        VLIBC_LOG_DEBUG("Failed to get disk list for %s, errno=0X%X", szRaid, VLIBCErrorCodeGet());
        return Look::Failed;
    }
    const vlibc::Owned<RAID_DISK, VEXARaidDiskListFree> members(pRaw);
    for (const RAID_DISK *p = members.get(); p; p = p->pNext) {
        if (std::strcmp(p->path, szDevice) == 0) {
            return (p->status & kServing) ? Look::Serving : Look::Left;
        }
    }
    return Look::Left;
}

} // namespace

int VEXARaidRemoveDisk(const char *szRaid, const char *szDevice, int fault)
{
    if (!szRaid || !szDevice) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (fault) {
        const std::vector<std::string> argv = {storage::internal::kMdadm, szRaid, "-f", szDevice};
        const storage::internal::RaidToolStatus status = storage::internal::RaidToolRun(argv);
        if (!status.Ok()) {
            VLIBC_LOG("Failed to remove '%s' from '%s', WEXITSTATUS(err) = %d, err = %d", szDevice, szRaid,
                      status.ExitCode(), status.wait);
            VLIBC_ERR(VLIBC_ERR_CHILD);
            return status.wait;
        }
        // The kernel takes a moment to let go of a member it still uses.
        Look look = Look::Serving;
        for (int i = 0; i < kFaultLooks && look == Look::Serving; ++i) {
            if (i > 0) {
                vlibc::Pause(std::chrono::seconds(1));
            }
            look = LookAtMember(szRaid, szDevice);
        }
        if (look == Look::Failed) {
            return -1;
        }
        if (look == Look::Serving) {
            // A removal of a member still in use would be refused anyway;
            // the caller must not take the member for gone.
            VLIBC_LOG_DEBUG("Failed to fault dev %s, errno=0X%X", szDevice, VLIBCErrorCodeGet());
            VLIBC_ERR(VLIBC_ERR_TIMEOUT);
            return -1;
        }
    }
    const std::vector<std::string> argv = {storage::internal::kMdadm, szRaid, "-r", szDevice};
    const storage::internal::RaidToolStatus status = storage::internal::RaidToolRun(argv);
    if (!status.Ok()) {
        VLIBC_LOG("Failed to remove '%s' from '%s', WEXITSTATUS(err) = %d, err = %d", szDevice, szRaid,
                  status.ExitCode(), status.wait);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return status.wait;
    }
    return 0;
}
