// Stopping an array for good: stop it and wipe its members' superblocks.
#include "raid_int.h"
#include "vlibc/pause.h"

namespace {

constexpr int kStopTries = 3;

} // namespace

int VEXARaidRemove(const RAID_INFO *pInfo)
{
    if (!pInfo) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // The UUID can only be read while the array runs.
    char uuid[64] = "";
    const bool haveUuid = VEXARaidUuidGet(pInfo->path, uuid, sizeof(uuid)) == 1;
    bool stopped = false;
    for (int i = 0; i < kStopTries && !stopped; ++i) {
        stopped = VEXARaidStop(pInfo->path) == 0;
        if (!stopped) {
            VLIBC_LOG("Fail to stop [%s], try again", pInfo->path);
            vlibc::Pause(std::chrono::seconds(1));
        }
    }
    if (!stopped) {
        VLIBC_LOG("Reach RAID stop retry limit");
        return -1;
    }
    if (haveUuid) {
        VLIBC_LOG("[Info] clean RAID superblock of %s", pInfo->path);
        VEXARaidCleanSuperblock(uuid, pInfo);
    }
    return 0;
}
