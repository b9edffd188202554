// The hardware power-on programmed from the power-on list.
#include "power_int.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

int VEXAAutoPowerOnSet(void)
{
    VEXA_POWER_SCHED entries[VEXA_POWER_SCHED_MAX] = {};
    const int count = VEXAAutoPowerConfGet(VEXA_POWER_ON_LIST, VEXA_POWER_SCHED_MAX, entries);
    if (count < 0) {
        return -1;
    }
    VEXA_AUTOPOWERON_HW request{};
    for (int i = 0; i < count; ++i) {
        if (entries[i].enabled != 1) {
            continue;
        }
        VPLAT_BIOS_AUTOPOWERON_ENTRY &slot = request.entries[request.count++];
        slot.minute = entries[i].minute;
        slot.hour = entries[i].hour;
        slot.weekdays = entries[i].weekdays;
    }
    request.enabled = request.count > 0 ? 1 : 0;

    // The energy-saving mode may depend on the power-on times just read;
    // the hardware power-on is programmed whatever it decides.
    VEXAModifyEupStatus();
    if (VEXAAutoPowerOnHwSet(&request) != 0) {
        VLIBC_LOG("set auto poweron fail");
        return -1;
    }
    return 0;
}
