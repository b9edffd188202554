// What the high-availability functions share: the marker files and the one
// way every proxy enters the library.
#pragma once

#include "vexa/ha.h"

namespace storage::internal {

inline constexpr const char *kHaRunningMarker = "/tmp/.ha.running";
inline constexpr const char *kHaNotRunningMarker = "/tmp/.ha.not.running";

// A storage web handler's HA call runs at the boosted priorities; whatever
// the call's outcome, the handler gets its own priorities back.
class HaPriorityBoost {
public:
    HaPriorityBoost()
    {
        if (VEXAHAIsStorageHandler() == 1 && VEXAHAGetPriority(&nice_, &ioPriority_) == 1) {
            boosted_ = true;
            VEXAHASetPriority(VEXA_HA_BOOST_NICE, VEXA_HA_BOOST_IOPRIO);
        }
    }
    ~HaPriorityBoost()
    {
        if (boosted_) {
            VEXAHASetPriority(nice_, ioPriority_);
        }
    }
    HaPriorityBoost(const HaPriorityBoost &) = delete;
    HaPriorityBoost &operator=(const HaPriorityBoost &) = delete;

private:
    bool boosted_ = false;
    int nice_ = 0;
    int ioPriority_ = 0;
};

// Loads the library (unless a user keeps it loaded), runs its function
// szName with the arguments and lets the library go again. `failure` when
// the function cannot be had.
template <typename Fn, typename R, typename... Args> R HaProxyCall(const char *szName, R failure, Args... args)
{
    const HaPriorityBoost boost;
    void *fp = nullptr;
    if (VEXAHADlGetFP(szName, &fp) != 0) {
        return failure;
    }
    if (!fp) {
        // The lookup counted a user: without this the library would stay
        // loaded for good.
        VEXAHADlClose();
        return failure;
    }
    const R result = reinterpret_cast<Fn *>(fp)(args...);
    VEXAHADlClose();
    return result;
}

} // namespace storage::internal
