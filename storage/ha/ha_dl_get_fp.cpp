// Looking a function of the high-availability library up by name.
#include <dlfcn.h>

#include "ha_int.h"
#include "vlibc/log.h"

// Every return of 0 has counted one user, which the caller gives back with VEXAHADlClose. That
// holds even when the name was not found and *pFp is null, so callers check both.
int VEXAHADlGetFP(const char *szName, void **pFp)
{
    if (!szName || !pFp) {
        VLIBC_LOG("Failed to VEXAHADlGetFP: %s.\n", szName ? szName : "(null)");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const int ret = VEXAHADlInit();
    if (ret == VEXA_HA_DL_NOT_RUNNING) {
        return ret;
    }
    if (ret != 0) {
        VLIBC_LOG("Failed to VEXAHADlGetFP: %s.\n", szName);
        return -1;
    }
    dlerror();
    *pFp = dlsym(gHADLHandle, szName);
    dlerror();
    return 0;
}
