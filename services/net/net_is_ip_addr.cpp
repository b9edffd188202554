// Whether a text is an address a host may have: unicast, not loopback, not
// in network 0.
#include "net_int.h"
#include "vlibc/log.h"

int VLIBNetIsIPAddr(const char *szIP)
{
    int part[4];
    if (VLIBNetSepIP(szIP, part) != 4) {
        // Also a text that ends after its third dot.
        VLIBC_ERR(VEXA_ERR_NET_BAD_ADDRESS);
        return 0;
    }
    const bool firstOk = 1 <= part[0] && part[0] <= 223 && part[0] != 127;
    bool restOk = true;
    for (int i = 1; i < 4; ++i) {
        restOk = restOk && 0 <= part[i] && part[i] <= 255;
    }
    if (!firstOk || !restOk) {
        VLIBC_ERR(VEXA_ERR_NET_BAD_ADDRESS);
        return 0;
    }
    return 1;
}
