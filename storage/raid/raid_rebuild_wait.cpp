// Waiting for an array's synchronisation to end.
#include "raid_int.h"
#include "vlibc/pause.h"

namespace {

constexpr std::chrono::seconds kPoll{30};
constexpr int kReadRetries = 5;
// A degraded array whose spares are all active may still be about to start
// its recovery: it is looked at this many more times.
constexpr int kDegradedPolls = 6;
// A synchronisation whose counter has not moved for this many polls (two
// hours) has stalled: the wait gives up rather than block its caller for
// good.
constexpr int kStalledPolls = 240;
// However it moves, no synchronisation is waited for longer than two weeks.
constexpr int kMostPolls = 14 * 24 * 120;

} // namespace

int VEXARaidRebuildWait(const char *szRaid, int statusMask)
{
    if (!szRaid) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    int retries = 0;
    int degradedPolls = 0;
    int stalledPolls = 0;
    uint64_t lastDone = 0;
    bool sawSync = false;
    for (int poll = 0;; ++poll) {
        if (poll >= kMostPolls) {
            VLIBC_LOG("%s still syncing after %d polls", szRaid, poll);
            VLIBC_ERR(VLIBC_ERR_TIMEOUT);
            return -1;
        }
        RAID_INFO *pRaw = nullptr;
        const int rc = VEXARaidInfoGet(szRaid, &pRaw);
        const vlibc::Owned<RAID_INFO, VEXARaidInfoFree> info(pRaw);
        if (rc != 1) {
            if (++retries > kReadRetries) {
                VLIBC_LOG("Failed to get %s info, error=[0x%X], return=%d, retry=%d", szRaid, VLIBCErrorCodeGet(), rc,
                          retries - 1);
                return -1;
            }
            vlibc::Pause(kPoll);
            continue;
        }
        const RAID_INFO &r = *info.get();
        if (r.sync.state != RAID_SYNC_IDLE) {
            if (sawSync && r.sync.done == lastDone && ++stalledPolls >= kStalledPolls) {
                VLIBC_LOG("%s sync stalled at %llu of %llu", szRaid, static_cast<unsigned long long>(r.sync.done),
                          static_cast<unsigned long long>(r.sync.total));
                VLIBC_ERR(VLIBC_ERR_TIMEOUT);
                return -1;
            }
            if (!sawSync || r.sync.done != lastDone) {
                stalledPolls = 0;
            }
            sawSync = true;
            lastDone = r.sync.done;
            vlibc::Pause(kPoll);
            continue;
        }
        if (r.status == RAID_STATUS_DEGRADED && r.raidDisks - r.spareDisks == r.activeDisks &&
            degradedPolls < kDegradedPolls) {
            ++degradedPolls;
            vlibc::Pause(kPoll);
            continue;
        }
        if (statusMask && !(r.status & statusMask)) {
            VLIBC_LOG_DEBUG("%s build error, status is %d, rebuilding: %d", szRaid, r.status, r.sync.state);
            return -1;
        }
        return 0;
    }
}
