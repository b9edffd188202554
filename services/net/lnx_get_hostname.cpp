// The short host name: the kernel's name up to its first '.'.
#include <unistd.h>

#include <cstring>

#include "net_int.h"
#include "vlibc/log.h"

int VEXALnxGetHostname(char *szHostname)
{
    VLIBC_CHECK_ARG(((void *)0) != szHostname, -1);
    services::internal::NetHostLock lock(VLIBC_LOCK_SH);
    if (!lock.Held()) {
        return -1;
    }
    // One byte more than the caller's buffer, to tell a name that fills it
    // from one that does not fit.
    char name[VEXA_NET_HOSTNAME_SIZE + 1] = "";
    if (gethostname(name, sizeof(name)) != 0 || strnlen(name, sizeof(name)) >= VEXA_NET_HOSTNAME_SIZE) {
        VLIBC_ERR(VEXA_ERR_NET_HOSTNAME);
        return -1;
    }
    name[strcspn(name, ".")] = '\0';
    memcpy(szHostname, name, strlen(name) + 1);
    return szHostname[0] ? 1 : 0;
}
