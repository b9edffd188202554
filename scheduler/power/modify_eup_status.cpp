// The energy-saving mode as wake-on-LAN and the power-on times allow it.
#include <cstdio>

#include "power_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace scheduler::internal;

namespace {

// Answers of the driver's energy-saving query.
constexpr int kEupLeftAlone = 2;
constexpr int kEupWolOnly = 0;

} // namespace

int VEXAModifyEupStatus(void)
{
    int answer;
    {
        const vlibc::UniqueFd bios(VEXABiosOpen());
        if (!bios) {
            VLIBC_ERR(VEXA_POWER_ERR_OPEN);
            return -1;
        }
        answer = VPLATBiosIoctl(bios.get(), VPLAT_BIOS_EUP_QUERY, nullptr);
    }
    if (answer == kEupLeftAlone) {
        return 0;
    }
    const int ports = VEXALanPortNumGet();
    if (ports <= 0) {
        VLIBC_ERR(VEXA_POWER_ERR_NO_LAN_PORT);
        return -1;
    }
    bool wakes = false;
    for (int i = 0; i < ports && !wakes; ++i) {
        char ifname[16];
        std::snprintf(ifname, sizeof(ifname), "eth%d", i);
        wakes = VEXANetWolIsEnabled(ifname) == 1;
    }
    bool on = !wakes;
    if (on && answer != kEupWolOnly) {
        // Some hardware cannot wake itself by its timer from the deepest
        // power-off state.
        VEXA_POWER_SCHED entries[VEXA_POWER_SCHED_MAX] = {};
        const int count = VEXAAutoPowerConfGet(VEXA_POWER_ON_LIST, VEXA_POWER_SCHED_MAX, entries);
        if (count < 0) {
            return -1;
        }
        for (int i = 0; i < count; ++i) {
            if (entries[i].enabled == 1) {
                on = false;
            }
        }
    }
    VEXASuperIOEupControl(on ? 1 : 0);
    return 0;
}
