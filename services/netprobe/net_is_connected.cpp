// Whether a TCP port of a host can be connected to.
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

#include "netprobe_int.h"
#include "vexa/netprobe.h"
#include "vlibc/log.h"

// Tries the resolver's addresses in their order until NetprobeConnect succeeds, then falls back to
// those of NetbiosLookup. The fallback also runs when the resolver had addresses but none could be
// connected to. The timeout applies to each attempt, not to the whole call: three silent addresses
// at 5 seconds each can take 15.
int VLIBNetIsConnected(const char *szHost, int port, int timeoutSec)
{
    using namespace services::internal;
    if (!szHost) {
        VLIBC_LOG("bad parameter, szHost is NULL");
        return 0;
    }
    const std::string service = std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(szHost, service.c_str(), &hints, &found) == 0) {
        const AddrInfoList list(found);
        for (const addrinfo *ai = found; ai; ai = ai->ai_next) {
            if (NetprobeConnect(ai->ai_addr, ai->ai_addrlen, timeoutSec)) {
                return 1;
            }
        }
    }
    bool connected = false;
    NetbiosLookup(szHost, [&](const std::string &address) {
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(static_cast<uint16_t>(port));
        if (inet_pton(AF_INET, address.c_str(), &in.sin_addr) == 1 &&
            NetprobeConnect(reinterpret_cast<const sockaddr *>(&in), sizeof(in), timeoutSec)) {
            connected = true;
        }
        // False ends the lookup's walk, so no further address is tried after a success.
        return !connected;
    });
    return connected ? 1 : 0;
}
