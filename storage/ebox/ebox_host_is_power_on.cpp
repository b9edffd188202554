// Whether a unit is switched on, as its unit handle says.
#include "vexa/ebox.h"

int VEXAEBoxHostIsPowerOn(EBOX_HOST_INFO *pHost)
{
    if (!pHost || !pHost->handle.IsPowerOn) {
        return 0;
    }
    // A unit whose state cannot be read (-1) is not taken for one that is
    // off: its disks stay found.
    return pHost->handle.IsPowerOn(&pHost->handle, nullptr) != 0 ? 1 : 0;
}
