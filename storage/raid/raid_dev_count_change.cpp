// Growing the member count of an array with mdadm.
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

#include "raid_int.h"
#include "vlibc/pause.h"

namespace {

// A reshape of raid5 and raid6 keeps its critical section here.
constexpr const char *kBackupDir = "/etc/raid/bkp_reshape";

// Creates the parent first, since mkdir makes one level at a time, and takes an existing entry as
// success.
bool MakeBackupDir()
{
    for (const char *dir : {"/etc/raid", kBackupDir}) {
        if (mkdir(dir, 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

} // namespace

// Asks mdadm for a new total, not for an increase: 4 members and an addCount of 1 give "-n 5".
// Failures before the run return -1, but a failed mdadm returns its wait status, so callers should
// test for nonzero and not for -1.
int VEXARaidDevCountChange(const char *szRaid, int addCount)
{
    if (!szRaid || addCount <= 0) {
        VLIBC_LOG("Bad parameters: diskCount=%d ", addCount);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const vlibc::Owned<RAID_INFO, VEXARaidInfoFree> info = storage::internal::RaidReadForAdd(szRaid);
    if (!info) {
        return -1;
    }
    std::vector<std::string> argv = {storage::internal::kMdadm, "--grow", szRaid, "-n",
                                     std::to_string(info.get()->raidDisks + addCount)};
    if (info.get()->level == RAID_LEVEL_RAID5 || info.get()->level == RAID_LEVEL_RAID6) {
        // A folder that cannot be made is only logged, and the reshape is still attempted with the
        // backup option.
        if (!MakeBackupDir()) {
            VLIBC_LOG("Failed to make %s, errno=%m", kBackupDir);
        }
        // The local time, to the second, goes into the file name together with the array's number,
        // so later reshapes do not reuse an earlier backup.
        char stamp[32] = "";
        const time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M%S", &local);
        argv.push_back("--backup-file=" + std::string(kBackupDir) + "/md" + std::to_string(info.get()->minor) + "_" +
                       stamp);
    }
    const storage::internal::RaidToolStatus status = storage::internal::RaidToolRun(argv);
    if (!status.Ok()) {
        VLIBC_LOG("mdadm failed to [%s], errno=%d",
                  storage::internal::RaidCommandText(argv, " >/dev/null 2>&1").c_str(), status.ExitCode());
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return status.wait;
    }
    // Success blocks the caller for two more seconds.
    vlibc::Pause(std::chrono::seconds(2));
    return 0;
}
