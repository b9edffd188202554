// Whether the platform has expansion units, as the hardware driver says.
#include <cstdint>

#include "ebox_int.h"
#include "platform/bios.h"
#include "vexa/ebox.h"
#include "vlibc/owner.h"

namespace storage::internal {

namespace {

// A platform that has expansion units keeps them; a no (or a driver that
// could not be asked) is asked again, since the driver may load later.
bool gSupported = false;

// What the driver answers when the platform has no expansion units.
constexpr int32_t kNoUnits = 0;
constexpr int32_t kNoUnitsModel = 3;

} // namespace

void EBoxSupportForget()
{
    gSupported = false;
}

} // namespace storage::internal

int VEXAEBoxIsSupported(void)
{
    using storage::internal::gSupported;
    if (gSupported) {
        return 1;
    }
    const vlibc::UniqueFd bios(VEXABiosOpen());
    if (!bios) {
        return 0;
    }
    int32_t answer = 0;
    if (VPLATBiosIoctl(bios.get(), VPLAT_BIOS_EBOX_SUPPORT, &answer) < 0) {
        return 0;
    }
    gSupported = answer != storage::internal::kNoUnits && answer != storage::internal::kNoUnitsModel;
    return gSupported ? 1 : 0;
}
