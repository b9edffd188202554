// Loading the high-availability library for one more user.
#include <dlfcn.h>

#include "ha_int.h"
#include "vlibc/log.h"

void *gHADLHandle = nullptr;
int gHADLHandleRef = 0;

namespace {

// The library's set-up, which it needs before any other call. -1 (the
// library is closed again) when it cannot be looked up or fails.
int EnvPathInit(void *handle)
{
    dlerror();
    auto *init = reinterpret_cast<VEXA_HA_ENV_PATH_INIT *>(dlsym(handle, "HAEnvPathInit"));
    if (const char *szError = dlerror()) {
        VLIBC_LOG("Failed to dlsym: %s\n", szError);
        return -1;
    }
    if (!init) {
        VLIBC_LOG("null function pointer.\n");
        return -1;
    }
    if (init() == -1) {
        VLIBC_LOG("Failed to HAEnvPathInit.\n");
        return -1;
    }
    return 0;
}

} // namespace

int VEXAHADlInit(void)
{
    if (gHADLHandleRef < 0) {
        VLIBC_LOG("gHADLHandleRef < 0.");
        gHADLHandleRef = 0;
    }
    if (gHADLHandle) {
        ++gHADLHandleRef;
        return 0;
    }
    if (VEXAHAIsRunning() != 1) {
        return VEXA_HA_DL_NOT_RUNNING;
    }
    void *handle = dlopen(kHaLibraryPath, RTLD_LAZY);
    if (!handle) {
        VLIBC_LOG("Failed to dlopen.\n");
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    if (EnvPathInit(handle) != 0) {
        // A library that is not set up serves nobody: it is not kept loaded
        // without a user, and the next user tries afresh.
        dlclose(handle);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    gHADLHandle = handle;
    ++gHADLHandleRef;
    return 0;
}
