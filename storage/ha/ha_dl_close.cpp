// One user of the high-availability library fewer.
#include <dlfcn.h>

#include "ha_int.h"
#include "vlibc/log.h"

void VEXAHADlClose(void)
{
    if (gHADLHandleRef < 0) {
        VLIBC_LOG("gHADLHandleRef < 0.");
        gHADLHandleRef = 0;
    } else if (gHADLHandleRef == 0) {
        if (gHADLHandle) {
            VLIBC_LOG("gHADLHandleRef == 0 but gHADLHandle exists.");
        }
    } else {
        --gHADLHandleRef;
    }
    // Reached with the count at zero, whether it just fell there or was reset above. Clearing the
    // handle makes the next VEXAHADlInit load the library again.
    if (gHADLHandleRef == 0 && gHADLHandle) {
        dlclose(gHADLHandle);
        gHADLHandle = nullptr;
    }
}
