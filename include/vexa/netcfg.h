// Interface configuration files: the bridge role and IP settings of an
// interface in its "/etc/sysconfig/network-scripts/ifcfg-<name>" file, and
// the DHCP server files of an interface under "/etc/dhcpd".
//
// Both kinds of file are read by other programs (the interface files are
// sourced as shell, the DHCP server's are read line by line), so a value
// holding a control character is refused, and an interface-file value that
// the shell would split or expand is written quoted.
#pragma once

#include "vexa/net.h"

// Bridge roles of an interface.
enum : int {
    VEXA_NET_BRIDGE_TYPE_PLAIN = 1,  // a plain interface
    VEXA_NET_BRIDGE_TYPE_BRIDGE = 2, // a bridge; the peer is its primary interface
    VEXA_NET_BRIDGE_TYPE_LOCAL = 3,  // a local bridge; the peer is its primary interface
    VEXA_NET_BRIDGE_TYPE_MEMBER = 4, // a member; the peer is the bridge it belongs to
};

// Sizes of the records' fields.
enum : int {
    VEXA_DHCP_ADDR_SIZE = 20,
    VEXA_DHCP_TEXT_SIZE = 4096,
};

extern "C" {

// The bridge role of one interface.
typedef struct _tag_VEXA_NET_BRIDGE_CONF {
    int type; // VEXA_NET_BRIDGE_TYPE_*
    char ifname[VEXA_NET_IFNAME_SIZE];
    char peer[VEXA_NET_IFNAME_SIZE];
} VEXA_NET_BRIDGE_CONF;

// The DHCP server settings of one interface.
typedef struct _tag_VEXA_DHCP_SERVER_CONF {
    int iReserved1;
    int iReserved2;
    int leaseTime; // seconds
    char startIP[VEXA_DHCP_ADDR_SIZE];
    char endIP[VEXA_DHCP_ADDR_SIZE];
    char ifname[VEXA_NET_IFNAME_SIZE];
    char domainSearch[VEXA_DHCP_TEXT_SIZE]; // empty for none
    char dns1[VEXA_DHCP_ADDR_SIZE];
    char dns2[VEXA_DHCP_ADDR_SIZE]; // empty when there is no second server
    char netmask[VEXA_DHCP_ADDR_SIZE];
    char router[VEXA_DHCP_ADDR_SIZE];
    char reserved[VEXA_DHCP_TEXT_SIZE];
    char tag[VEXA_DHCP_ADDR_SIZE];
} VEXA_DHCP_SERVER_CONF;

// Sets the bridge role and, with pNetInfo, the start-on-boot switch and the
// DHCP or static address of the interface in its interface file (other keys
// stay; an existing file is first copied to "<file>.saved"): 0 or -1.
int VLIBNetSetBridgeConfig(const VEXA_NET_INFO *pNetInfo, const VEXA_NET_BRIDGE_CONF *pBridge);
// Writes the DHCP server's information file (enable "yes" or "no") and,
// when enabled, its configuration file: 1 written, 0 on failure.
int VLIBNetSetDHCPServerConfigFiles(const VEXA_DHCP_SERVER_CONF *pConf, int blEnable);
}
