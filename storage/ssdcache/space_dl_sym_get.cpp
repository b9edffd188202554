// Looking a function of a closed library up by name, opening the library
// on first use.
#include <dlfcn.h>

#include "vexa/ssdcache.h"
#include "vlibc/log.h"

void *VEXASpaceDlSymGet(void **ppHandle, const char *szLibPath, const char *szFunc)
{
    VLIBC_CHECK_ARG(((void *)0) != ppHandle, nullptr);
    VLIBC_CHECK_ARG(((void *)0) != szFunc, nullptr);

    void *handle = *ppHandle;
    const bool opened = handle == nullptr;
    if (opened) {
        VLIBC_CHECK_ARG(((void *)0) != szLibPath, nullptr);
        // Kept in memory once loaded: the library's own state (its caches'
        // bookkeeping) outlives one caller's handle.
        handle = dlopen(szLibPath, RTLD_LAZY | RTLD_NODELETE);
        if (!handle) {
            VLIBC_LOG("Failed to dlopen [%s], errno=%m.", szLibPath);
            VLIBC_ERR(VLIBC_ERR_OPEN);
            return nullptr;
        }
    }
    dlerror();
    void *fp = dlsym(handle, szFunc);
    if (const char *szError = dlerror()) {
        VLIBC_LOG("Failed to dlsym, errno=%s.", szError);
        VLIBC_ERR(VEXA_ERR_SSDCACHE_LIBRARY);
        if (opened) {
            dlclose(handle);
        }
        return nullptr;
    }
    *ppHandle = handle;
    return fp;
}

void VEXASpaceDlClose(void *pHandle)
{
    if (pHandle) {
        dlclose(pHandle);
    }
}
