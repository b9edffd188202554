// Adding a device to an array with mdadm.
#include <string>
#include <vector>

#include "raid_int.h"

namespace {

// Where mdadm's words about a failed add are left for the user interface.
constexpr const char *kAddLog = "/tmp/raid_add.log";

} // namespace

// The array is read first because its level decides the command: RAID1, 5, 6 and 10 take the
// device with a plain "-a", while a linear array has to be grown by it. Other levels, RAID0 among
// them, are refused before mdadm is run.
int VEXARaidAdd(const char *szRaid, const char *szDevice)
{
    if (!szRaid || !szDevice) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const vlibc::Owned<RAID_INFO, VEXARaidInfoFree> info = storage::internal::RaidReadForAdd(szRaid);
    if (!info) {
        return -1;
    }
    const int level = info.get()->level;
    std::vector<std::string> argv;
    // This text serves the failure message alone; the run itself gets the log's descriptor, so the
    // two must be kept in step.
    std::string redirect = storage::internal::kToNull;
    vlibc::UniqueFd log;
    if (level == RAID_LEVEL_RAID1 || level == RAID_LEVEL_RAID5 || level == RAID_LEVEL_RAID6 ||
        level == RAID_LEVEL_RAID10) {
        argv = {storage::internal::kMdadm, szRaid, "-a", szDevice};
        redirect = std::string(" > ") + kAddLog + " 2>&1";
        log = storage::internal::RaidOpenRootLog(kAddLog);
        // A log that cannot be opened costs the user interface its message but does not stop the
        // add.
        if (!log) {
            VLIBC_LOG("Failed to open %s, errno=%m", kAddLog);
        }
    } else if (level == RAID_LEVEL_LINEAR) {
        argv = {storage::internal::kMdadm, "--grow", szRaid, "-a", szDevice};
    } else {
        VLIBC_LOG("Bad raid level to add disk: %d", level);
        VLIBC_ERR(VLIBC_ERR_NOT_SUPPORTED);
        return -1;
    }
    const storage::internal::RaidToolStatus status = storage::internal::RaidToolRun(argv, log.get());
    if (!status.Ok()) {
        VLIBC_LOG("Failed to '%s', WEXITSTATUS(err) = %d, ret = %d",
                  storage::internal::RaidCommandText(argv, redirect).c_str(), status.ExitCode(), status.wait);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    return 0;
}
