// The hardware driver device, opened for one request.
#include <fcntl.h>

#include "platform/bios.h"
#include "vexa/ebox.h"

int VEXABiosOpen(void)
{
    // Every caller closes the device after its request; a program it starts
    // must not inherit it.
    return open(VPLAT_BIOS_DEVICE, O_RDWR | O_CLOEXEC);
}
