// DNS settings: the resolver file "/etc/resolv.conf" comes from a static
// server list set by the administrator, the PPPoE connection's file or the
// DHCP client's file, as `dns_mode` of the system settings ("static" or
// "auto") selects. A refresh that changed the resolver file makes the DDNS
// daemon and the network-dependent services take the new servers.
#pragma once

#include "vlibc/list.h"

enum : int {
    VEXA_ERR_DNS_COPY = 0x3B00, // the new resolver file could not be written
};

extern "C" {

// The one server (an IPv4 or IPv6 address) becomes the static list: 0; -1.
int VLIBNetDNSSet(const char *szServer);
// Writes the static list (every entry an IPv4 or IPv6 address) and switches
// to static mode: 0; -1.
int VLIBNetDNSListSet(const VLIBC_SZ_LIST *pList);
// Stores the mode ("static" or "auto") and refreshes: 0; -1.
int VLIBNetDNSModeSet(const char *szMode);
// Refreshes "/etc/resolv.conf" from the source the mode selects: 0 (also
// when there was nothing to do); -1, the old resolver file left in place.
int VLIBNetDNSUpdate(void);
}
