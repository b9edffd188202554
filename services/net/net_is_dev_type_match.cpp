// Whether an interface is among those of one type.
#include <cstring>

#include "net_int.h"
#include "vlibc/log.h"

int VLIBNetIsDevTypeMatch(const char *szIfname, int type)
{
    VLIBC_CHECK_ARG(((void *)0) != szIfname, 0);
    VEXA_NET_IF_INFO info[VEXA_NET_MAX_IF];
    const int count = VLIBNetGetInterfaceInfo(info, VEXA_NET_MAX_IF, type);
    for (int i = 0; i < count; ++i) {
        if (strcmp(info[i].ifname, szIfname) == 0) {
            return 1;
        }
    }
    return 0;
}
