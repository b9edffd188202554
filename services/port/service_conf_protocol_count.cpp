// The protocol table of port definition files: the bit of each protocol and
// its name in a ports value.
#include <cstdio>

#include "vexa/port.h"
#include "vlibc/log.h"

namespace {

struct ProtocolRow {
    int bit;
    const char *name;
};

// Row order is the order in which VLIBServiceConfPortsToStr writes the names.
// VLIBServiceConfProtocolParse compares names on its own, so a new row has to be added there as
// well.
constexpr ProtocolRow kProtocols[] = {
    {VEXA_SERVICE_PROTO_TCP, "tcp"},
    {VEXA_SERVICE_PROTO_UDP, "udp"},
};
// Rows run from 0 to this count less one, and both getters refuse others.
constexpr int kProtocolRows = sizeof(kProtocols) / sizeof(kProtocols[0]);

} // namespace

extern "C" int VLIBServiceConfProtocolCount(void)
{
    return kProtocolRows;
}

extern "C" int VLIBServiceConfProtocolBitGet(int row, int *pBit)
{
    VLIBC_CHECK_ARG(row >= 0 && row < kProtocolRows, -1);
    VLIBC_CHECK_ARG(((void *)0) != pBit, -1);
    *pBit = kProtocols[row].bit;
    return 0;
}

extern "C" int VLIBServiceConfProtocolNameGet(int row, char *szName, int cbName)
{
    VLIBC_CHECK_ARG(row >= 0 && row < kProtocolRows, -1);
    VLIBC_CHECK_ARG(((void *)0) != szName, -1);
    VLIBC_CHECK_ARG(0 < cbName, -1);
    // For "tcp" snprintf returns 3, so a buffer of 3 fails and one of 4 fits. The cut name is
    // cleared on failure.
    if (snprintf(szName, cbName, "%s", kProtocols[row].name) >= cbName) {
        szName[0] = '\0';
        VLIBC_ERR(VEXA_ERR_PORT_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}
