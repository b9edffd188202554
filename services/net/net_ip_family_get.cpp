// The address family of an address text, as the C library parses it.
#include <arpa/inet.h>
#include <netinet/in.h>

#include "net_int.h"

int VLIBNetIPFamilyGet(const char *szIP)
{
    if (!szIP) {
        return 0;
    }
    unsigned char addr[sizeof(in6_addr)];
    if (inet_pton(AF_INET, szIP, addr) == 1) {
        return AF_INET;
    }
    if (inet_pton(AF_INET6, szIP, addr) == 1) {
        return AF_INET6;
    }
    return 0;
}
