// Named arguments of a handle: the scripts receive each as an environment
// variable.
#include <cstdio>

#include "plugin_int.h"
#include "vlibc/log.h"

using namespace services::internal;

// An empty name is refused, while an empty value is accepted. Failures come back only as -1, since
// the keeper restores the caller's error code.
int VLIBPluginSetArg(PVEXA_PLUGIN pPlugin, const char *szName, const char *szValue)
{
    PluginErrorKeep keep(VLIBC_HERE);
    VLIBC_CHECK_ARG(((void *)0) != pPlugin, -1);
    VLIBC_CHECK_ARG(((void *)0) != pPlugin->pArgHash, -1);
    VLIBC_CHECK_ARG(((void *)0) != szName && '\0' != szName[0], -1);
    VLIBC_CHECK_ARG(((void *)0) != szValue, -1);
    return VLIBCSzHashSetValue(&pPlugin->pArgHash, szName, szValue) < 0 ? -1 : 0;
}

int VLIBPluginSetIntArg(PVEXA_PLUGIN pPlugin, const char *szName, int iValue)
{
    PluginErrorKeep keep(VLIBC_HERE);
    // Room for the longest int, "-2147483648": 11 characters and the NUL.
    char value[16];
    snprintf(value, sizeof(value), "%d", iValue);
    return VLIBPluginSetArg(pPlugin, szName, value);
}
