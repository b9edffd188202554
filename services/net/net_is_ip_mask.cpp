// Whether a text is a usable netmask; it is then rewritten in plain decimal.
#include <cstdio>
#include <cstring>

#include "net_int.h"
#include "vlibc/log.h"

int VLIBNetIsIPMask(char *szMask)
{
    int part[4];
    if (VLIBNetSepIP(szMask, part) != 4) {
        // Also a text that ends after its third dot.
        VLIBC_ERR(VEXA_ERR_NET_BAD_ADDRESS);
        return 0;
    }
    if (VLIBNetCalMask(part) == 0) {
        VLIBC_ERR(VEXA_ERR_NET_BAD_ADDRESS);
        return 0;
    }
    // Every octet of a mask takes no more digits in decimal than in any form
    // the text may have had, so the normal form fits where the text was.
    snprintf(szMask, strlen(szMask) + 1, "%d.%d.%d.%d", part[0], part[1], part[2], part[3]);
    return 1;
}
