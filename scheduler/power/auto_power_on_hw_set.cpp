// The power-on request in UTC to the driver device, and the panel's
// indication of it.
#include <ctime>

#include "date/date_int.h"
#include "power_int.h"
#include "vexa/ebox.h"
#include "vexa/panel.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace scheduler::internal;

namespace {

// Seconds to add to local time for UTC, as the hardware keeps its times:
// the zone's seconds west, less the daylight-saving shift now in force.
long UtcOffsetNow()
{
    const time_t now = ClockNow();
    struct tm local {};
    localtime_r(&now, &local);
    long shift = 0;
    if (local.tm_isdst > 0) {
        struct tm standard = local;
        standard.tm_isdst = 0;
        shift = static_cast<long>(mktime(&standard) - now);
    }
    return static_cast<long>(timezone) - shift;
}

// The day bit that bit `day` of a local mask becomes, one day back (shift
// 0), the same day (1) or one day on (2), Saturday and Sunday wrapping.
constexpr uint8_t kDayBits[] = {64, 1, 2, 4, 8, 16, 32, 64, 1};

void ToUtc(const VEXA_AUTOPOWERON_HW &local, long offset, VEXA_AUTOPOWERON_HW *pUtc)
{
    *pUtc = VEXA_AUTOPOWERON_HW{};
    pUtc->count = local.count;
    pUtc->enabled = local.enabled;
    const long offHours = offset / 3600;
    const long offMinutes = (offset % 3600) / 60;
    const int count =
        local.count < 0 ? 0 : (local.count > VPLAT_BIOS_AUTOPOWERON_MAX ? VPLAT_BIOS_AUTOPOWERON_MAX : local.count);
    for (int i = 0; i < count; ++i) {
        const VPLAT_BIOS_AUTOPOWERON_ENTRY &in = local.entries[i];
        VPLAT_BIOS_AUTOPOWERON_ENTRY &out = pUtc->entries[i];
        long m = in.minute + offMinutes;
        long carry = m < 0 ? -1 : (m >= 60 ? 1 : 0);
        out.minute = static_cast<uint8_t>((m + 60) % 60);
        const long h = in.hour % 24 + offHours + 24 + carry;
        out.hour = static_cast<uint8_t>(h % 24);
        const long dayShift = h / 24;
        uint8_t mask = 0;
        for (int day = 0; day < 7; ++day) {
            const long at = dayShift + day;
            if ((in.weekdays & (1u << day)) && at >= 0 && at < static_cast<long>(sizeof(kDayBits))) {
                mask = static_cast<uint8_t>(mask | kDayBits[at]);
            }
        }
        out.weekdays = mask;
    }
}

} // namespace

int VEXAAutoPowerOnHwSet(const VEXA_AUTOPOWERON_HW *pRequest)
{
    if (!pRequest) {
        VLIBC_ERR(VEXA_POWER_ERR_BAD_ARGUMENT);
        return -1;
    }
    const vlibc::UniqueFd bios(VEXABiosOpen());
    if (!bios) {
        VLIBC_ERR(VEXA_POWER_ERR_OPEN);
        return -1;
    }
    VEXA_AUTOPOWERON_HW request = *pRequest;
    if (pRequest->enabled != 0) {
        ToUtc(*pRequest, UtcOffsetNow(), &request);
    }
    if (VPLATBiosIoctl(bios.get(), VPLAT_BIOS_AUTOPOWERON_SET, &request) < 0) {
        VLIBC_ERR(VEXA_POWER_ERR_OPEN);
        return -1;
    }
    VEXAPanelCommandSend(pRequest->enabled != 0 ? VEXA_PANEL_AUTOPOWERON_ENABLED : VEXA_PANEL_AUTOPOWERON_DISABLED, 0,
                         nullptr);
    return 0;
}
