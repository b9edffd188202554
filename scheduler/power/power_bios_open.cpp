#include <fcntl.h>

#include "platform/bios.h"
#include "power_int.h"

namespace scheduler::internal {

int PowerBiosOpen()
{
    // Every caller closes the device after its one request; a program it
    // starts must not inherit it.
    return open(VPLAT_BIOS_DEVICE, O_RDWR | O_CLOEXEC);
}

} // namespace scheduler::internal
