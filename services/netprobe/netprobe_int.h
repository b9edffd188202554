// What the probes share: the NetBIOS lookup and the reading of its answer
// lines, and one non-blocking connection attempt.
#pragma once

#include <netdb.h>
#include <sys/socket.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace services::internal {

// The list of getaddrinfo, released with freeaddrinfo.
struct AddrInfoFree {
    void operator()(addrinfo *p) const { freeaddrinfo(p); }
};
using AddrInfoList = std::unique_ptr<addrinfo, AddrInfoFree>;

inline constexpr const char *kNetprobeNmblookup = "/usr/vexa/bin/nmblookup";

// The IPv4 address of an answer line of the NetBIOS lookup for the host: a
// line that contains "<host><" (formed in 70 bytes) and whose first word is
// an IPv4 address. False for any other line.
bool NetbiosAnswerAddress(std::string_view line, const char *szHost, std::string *pAddress);
// Runs the lookup with the host as its one argument and hands each answer
// address on, until the callback returns false.
void NetbiosLookup(const char *szHost, const std::function<bool(const std::string &)> &onAddress);
// One non-blocking connection to the address, waiting at most timeoutSec
// seconds: true when it was made (and one zero byte sent on it).
bool NetprobeConnect(const sockaddr *pAddr, socklen_t cbAddr, int timeoutSec);

} // namespace services::internal
