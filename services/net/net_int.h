// What the network interface functions share: the files they read, the host
// settings lock, the interface calls on one datagram socket, the parser of
// the kernel's counters and the questions put to high availability.
#pragma once

#include <stdio.h>

#include <string>

#include "vexa/net.h"
#include "vlibc/lock.h"

namespace services::internal {

inline constexpr const char *kNetProcDev = "/proc/net/dev";
inline constexpr int kNetLockTimeoutSec = 5;

// The interface's DHCP client information and static interface files.
std::string NetDhcpInfoPath(const char *szIfname);
std::string NetIfcfgPath(const char *szIfname);

// An interface name that may become part of a file path: not empty, short
// enough for the kernel (15 characters), and neither a path separator nor a
// "." or ".." that would lead the path out of its folder.
bool NetIfNameOk(const char *szIfname);

// lock_host for the length of a scope (re-entrant within the process, so
// nested functions may take it again). Held() is false when it could not be
// had within its time-out (the lock function recorded VLIBC_ERR_LOCK).
class NetHostLock {
public:
    explicit NetHostLock(unsigned int op);
    ~NetHostLock();
    NetHostLock(const NetHostLock &) = delete;
    NetHostLock &operator=(const NetHostLock &) = delete;
    bool Held() const { return held_; }

private:
    bool held_;
};

// The interface calls, on an IPv4 datagram socket. Each returns 0, or -1
// when the kernel refuses the call.
int NetIfFlagsGet(int sock, const char *szIfname, int *pFlags);
// The real device of a VLAN device; -1 when the interface is no VLAN device.
int NetIfVlanRealDevGet(int sock, const char *szIfname, char *szRealDev, int cbRealDev);
// Fills the record of an interface whose flags were read: name, flags, link
// word, then hardware address, address and netmask, each only when its call
// succeeds (the record is cleared first).
void NetIfRecordFill(int sock, const char *szIfname, int flags, VEXA_NET_IF_INFO *pInfo);

// The rows of a counter file in the layout of "/proc/net/dev": two header
// lines, then "name: rx_bytes rx_packets ... tx_bytes tx_packets ...". At
// most nItem rows, unsorted; -1 when the stream reports a read error.
int NetStatParse(FILE *fp, VEXA_NET_STAT *pStat, int nItem);

} // namespace services::internal
