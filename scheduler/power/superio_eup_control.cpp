// The energy-saving bits of the super-I/O register.
#include "power_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace scheduler::internal;

namespace {

constexpr uint8_t kEupBits = 0x12;

} // namespace

// Any non-zero fOn sets the bits, zero clears them. When the read fails, nothing is written.
int VEXASuperIOEupControl(int fOn)
{
    const vlibc::UniqueFd bios(VEXABiosOpen());
    if (!bios) {
        VLIBC_LOG("open vexabios faild.");
        return -1;
    }
    VPLAT_BIOS_SUPERIO reg{VPLAT_BIOS_SUPERIO_BANK, VPLAT_BIOS_SUPERIO_REG, 0};
    if (VPLATBiosIoctl(bios.get(), VPLAT_BIOS_SUPERIO_READ, &reg) != 0) {
        VLIBC_LOG("superio read faild.");
        return -1;
    }
    // Only the bits of the mask change, the others go back as read: 0x41 becomes 0x53 when
    // switched on, and 0x53 becomes 0x41 when switched off.
    reg.value = static_cast<uint8_t>(fOn ? (reg.value | kEupBits) : (reg.value & ~kEupBits));
    if (VPLATBiosIoctl(bios.get(), VPLAT_BIOS_SUPERIO_WRITE, &reg) != 0) {
        VLIBC_LOG("superio write faild.");
        return -1;
    }
    return 0;
}
