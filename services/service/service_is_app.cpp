// The flags of a service file that say what kind of service it is.
#include <cstring>

#include "service_int.h"
#include "vexa/servicecfg.h"
#include "vlibc/log.h"

namespace {

// The flag's value: 1 read, 0 absent, -1 when it cannot be read.
int FlagGet(const char *szService, const char *szKey, char (&value)[VEXA_SERVICECFG_FLAG_BYTES])
{
    return VLIBServicecfgStringValueGet(szService, szKey, value, sizeof(value));
}

// 1 when the flag says "yes"; 0 when it says another word, is absent or
// cannot be read.
int FlagIsYes(const char *szService, const char *szKey)
{
    char value[VEXA_SERVICECFG_FLAG_BYTES] = "";
    return FlagGet(szService, szKey, value) == 1 && strcmp(value, "yes") == 0 ? 1 : 0;
}

} // namespace

int VLIBServiceIsApp(const char *szService)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, 0);
    // Every service is an application unless its file says otherwise.
    char value[VEXA_SERVICECFG_FLAG_BYTES] = "";
    const int got = FlagGet(szService, "is_application", value);
    if (got < 0) {
        return 0;
    }
    return got == 0 || strcmp(value, "no") != 0 ? 1 : 0;
}

int VLIBServiceIsFileProtocol(const char *szService)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, 0);
    return FlagIsYes(szService, "is_file_protocol");
}

int VLIBServiceIsHostnameSensitive(const char *szService)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, 0);
    return FlagIsYes(szService, "hostname_sensitive");
}

int VLIBServiceIsIPSensitive(const char *szService)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, 0);
    return FlagIsYes(szService, "ip_sensitive");
}

int VLIBServiceIsMTUSensitive(const char *szService)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, 0);
    return FlagIsYes(szService, "mtu_sensitive");
}
