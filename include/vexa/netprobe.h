// Reachability and name resolution for the domain join: whether a TCP port
// of a host can be connected to within a time limit, and the addresses of a
// host name. Both ask the system resolver first and fall back to a NetBIOS
// name query ("/usr/vexa/bin/nmblookup") for names it does not know. Neither
// records an error: a failure is simply "not reachable" or "no address".
#pragma once

#include <sys/select.h>

enum : int { VEXA_NET_ADDR_TEXT_SIZE = 48 };

extern "C" {

// One resolved address.
typedef struct _tag_VEXA_NET_ADDR {
    char text[VEXA_NET_ADDR_TEXT_SIZE];
    int family; // 2 IPv4, 10 IPv6
} VEXA_NET_ADDR;

// 1 when a TCP connection to the port could be made within timeoutSec
// seconds per address, else 0.
int VLIBNetIsConnected(const char *szHost, int port, int timeoutSec);
// The number of addresses of the host (resolved with the port unless it is
// -1); the records are cleared first and at most cAddr stored. With
// blCount, addresses beyond cAddr are still counted, else the walk stops.
int VLIBNetHostAddrGetByPort(const char *szHost, int port, VEXA_NET_ADDR *pAddr, int cAddr, int blCount);
int VLIBNetHostAddrGet(const char *szHost, VEXA_NET_ADDR *pAddr, int cAddr, int blCount);
// 1 when the socket is in one of the sets select returned and its pending
// socket error reads 0, else 0.
int IsSocketConnected(int sock, fd_set *pReadSet, fd_set *pWriteSet);
}
