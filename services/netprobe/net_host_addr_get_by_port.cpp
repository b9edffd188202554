// The addresses of a host name.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "netprobe_int.h"
#include "vexa/netprobe.h"

namespace {

// Stores the address while below the capacity; beyond it the walk goes on
// only to count. False when the walk should stop.
class Collector {
public:
    // A null array gives capacity 0, so Add never writes through it, whatever cAddr says.
    Collector(VEXA_NET_ADDR *pAddr, int cAddr, int blCount)
        : addr_(pAddr), capacity_(pAddr ? cAddr : 0), count_(blCount)
    {
    }

    // The result tells the walk whether a further address is of use. With capacity 2 and no
    // counting, the second Add stores its address and returns false, leaving Found() at 2; with
    // counting, a third address is not stored but still makes it 3.
    bool Add(int family, const char *szText)
    {
        if (found_ < capacity_) {
            snprintf(addr_[found_].text, sizeof(addr_[found_].text), "%s", szText);
            addr_[found_].family = family;
        } else if (!count_) {
            return false;
        }
        ++found_;
        return found_ < capacity_ || count_;
    }
    int Found() const { return found_; }

private:
    VEXA_NET_ADDR *addr_;
    int capacity_;
    bool count_;
    int found_ = 0;
};

} // namespace

// Asks the resolver first and turns to NetBIOS only when that gave no address. When counting, the
// result can exceed cAddr, so a caller must not read the array up to the result unchecked.
int VLIBNetHostAddrGetByPort(const char *szHost, int port, VEXA_NET_ADDR *pAddr, int cAddr, int blCount)
{
    using namespace services::internal;
    if (cAddr < 0) {
        cAddr = 0;
    }
    if (pAddr && cAddr > 0) {
        // Done before the host is checked, so that even a null host leaves the caller with cleared
        // entries.
        memset(pAddr, 0, sizeof(*pAddr) * static_cast<size_t>(cAddr));
    }
    if (!szHost) {
        return 0;
    }
    Collector collect(pAddr, cAddr, blCount);
    const std::string service = std::to_string(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type the resolver may list one address several times, once per type, and
    // each would be counted.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // Port -1 means no service at all; its text "-1" is never passed on.
    if (getaddrinfo(szHost, port == -1 ? nullptr : service.c_str(), &hints, &found) == 0) {
        const AddrInfoList list(found);
        for (const addrinfo *ai = found; ai; ai = ai->ai_next) {
            char text[INET6_ADDRSTRLEN] = "";
            const void *where = nullptr;
            if (ai->ai_family == AF_INET) {
                where = &reinterpret_cast<const sockaddr_in *>(ai->ai_addr)->sin_addr;
            } else if (ai->ai_family == AF_INET6) {
                where = &reinterpret_cast<const sockaddr_in6 *>(ai->ai_addr)->sin6_addr;
            } else {
                continue;
            }
            if (!inet_ntop(ai->ai_family, where, text, sizeof(text))) {
                continue;
            }
            if (!collect.Add(ai->ai_family, text)) {
                break;
            }
        }
    }
    if (collect.Found() > 0) {
        return collect.Found();
    }
    // A NetBIOS name has a single label: a name with a '.' or an address
    // is the resolver's alone.
    if (strchr(szHost, '.') || strchr(szHost, ':')) {
        return 0;
    }
    NetbiosLookup(szHost, [&](const std::string &address) { return collect.Add(AF_INET, address.c_str()); });
    return collect.Found();
}

int VLIBNetHostAddrGet(const char *szHost, VEXA_NET_ADDR *pAddr, int cAddr, int blCount)
{
    return VLIBNetHostAddrGetByPort(szHost, -1, pAddr, cAddr, blCount);
}
