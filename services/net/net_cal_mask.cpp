// The prefix length of a netmask given as its four octets.
#include <cstdint>

#include "net_int.h"
#include "vlibc/log.h"

int VLIBNetCalMask(const int rgPart[4])
{
    VLIBC_CHECK_ARG(((void *)0) != rgPart, 0);
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
        if (rgPart[i] < 0 || rgPart[i] > 255) {
            VLIBC_ERR(VEXA_ERR_NET_BAD_ADDRESS);
            return 0;
        }
        word = (word << 8) | static_cast<uint32_t>(rgPart[i]);
    }
    int prefix = 0;
    while (prefix < 32 && (word & (UINT32_C(0x80000000) >> prefix))) {
        ++prefix;
    }
    // A mask is ones followed by zeros only.
    if (prefix < 32 && (word << prefix) != 0) {
        VLIBC_ERR(VEXA_ERR_NET_BAD_ADDRESS);
        return 0;
    }
    return prefix;
}
