/*
 * Turns the protocol part of a ports value into bits, rewriting the caller's buffer trimmed and in
 * lower case; null or blank text means all protocols.
 */
#include <cstring>
#include <string>

#include "port_int.h"
#include "vlibc/log.h"
#include "vlibc/str.h"

using namespace services::internal;

extern "C" int VLIBServiceConfProtocolParse(char *szProtocols)
{
    if (!szProtocols) {
        return VEXA_SERVICE_PROTO_ALL;
    }
    VLIBCStrTrimSpace(szProtocols, nullptr, 0);
    VLIBCStrCaseLower(szProtocols, 0, nullptr, 0);
    if (!*szProtocols) {
        return VEXA_SERVICE_PROTO_ALL;
    }
    int bits = 0;
    for (const std::string &token : PortSplit(szProtocols, ",", false)) {
        if (token == "tcp") {
            // Bits are joined, so order and repeats do not matter: "udp,tcp,tcp" gives both.
            bits |= VEXA_SERVICE_PROTO_TCP;
        } else if (token == "udp") {
            bits |= VEXA_SERVICE_PROTO_UDP;
        } else {
            // One unknown name refuses the whole text, even after good ones.
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            VLIBC_LOG(
                "protocol format error (%s)! It should be \"tcp\" or \"udp\" or \"tcp,udp\", vexaerr=" VLIBC_ERR_SUFFIX,
                szProtocols, VLIBC_ERR_ARGS);
            return -1;
        }
    }
    return bits;
}
