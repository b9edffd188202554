// Network interfaces: the appliance's interfaces as the kernel reports them
// (flags, hardware address, address, netmask, VLAN real device), their
// counters of "/proc/net/dev", the IP configuration of an interface from its
// DHCP client information file or its static interface file, the host name,
// and small checks of address texts.
#pragma once

enum : int {
    VEXA_ERR_NET_BAD_ADDRESS = 0x1000, // an address or mask text does not parse or is not usable
    VEXA_ERR_NET_SOCKET = 0x3400,      // the datagram socket for the interface calls failed
    VEXA_ERR_NET_IF_QUERY = 0x3600,    // an interface call failed
    VEXA_ERR_NET_STAT_READ = 0x4000,   // reading "/proc/net/dev" failed
    VEXA_ERR_NET_HOSTNAME = 0x8100,    // the host name cannot be had or does not fit
};

// Interface types of the enumeration, and its flag that keeps the
// high-availability heartbeat interface in the list.
enum : int {
    VEXA_NET_IF_PHYSICAL = 1, // no loopback, point-to-point, bond masters or VLAN devices
    VEXA_NET_IF_LOGICAL = 2,  // no loopback, point-to-point or bond slaves; a VLAN device replaces its real device
    VEXA_NET_IF_ALL = 3,      // no loopback or point-to-point
    VEXA_NET_IF_KEEP_HEARTBEAT = 4,
};

// Sizes of the records' fields and the usual number of records.
enum : int {
    VEXA_NET_IFNAME_SIZE = 16,
    VEXA_NET_MAC_SIZE = 6,
    VEXA_NET_IF_IP_SIZE = 64,
    VEXA_NET_IP_SIZE = 20,
    VEXA_NET_MAX_IF = 32,
    VEXA_NET_HOSTNAME_SIZE = 64,
};

// The link word of an enumerated interface.
enum : int { VEXA_NET_LINK_RUNNING = 2 };

extern "C" {

// One interface as the enumeration fills it.
typedef struct _tag_VEXA_NET_IF_INFO {
    char ifname[VEXA_NET_IFNAME_SIZE];
    unsigned char mac[VEXA_NET_MAC_SIZE];
    char ip[VEXA_NET_IF_IP_SIZE]; // IPv4 dotted quad; empty when the interface has none
    int link;                     // VEXA_NET_LINK_RUNNING when running, else 0
    int flags;                    // the kernel's flag word, sign-extended from 16 bits
    char netmask[VEXA_NET_IP_SIZE];
} VEXA_NET_IF_INFO;

// One interface for callers outside the network code.
typedef struct _tag_VEXA_NET_INFO {
    int type; // 0 DHCP, 1 static
    int link; // 1 running, 0 not
    char ifname[VEXA_NET_IFNAME_SIZE];
    unsigned char mac[VEXA_NET_MAC_SIZE];
    char ip[VEXA_NET_IP_SIZE];
    char netmask[VEXA_NET_IP_SIZE];
} VEXA_NET_INFO, *PVEXA_NET_INFO;

enum : int {
    VEXA_NET_TYPE_DHCP = 0,
    VEXA_NET_TYPE_STATIC = 1,
};

// One row of interface counters.
typedef struct _tag_VEXA_NET_STAT {
    int valid;
    char name[VEXA_NET_IFNAME_SIZE];
    long long rx_bytes;
    long long tx_bytes;
    long long rx_packets;
    long long tx_packets;
} VEXA_NET_STAT;

// The interfaces of the type (VEXA_NET_IF_*, optionally with
// VEXA_NET_IF_KEEP_HEARTBEAT) that are up, in name order, at most cInfo of
// them; pInfo may be NULL to count only. The count, or -1.
int VLIBNetGetInterfaceInfo(VEXA_NET_IF_INFO *pInfo, int cInfo, int type);
// 1 up, 0 down, -1; fills the records that are given.
int VLIBNetGetIfInfo(const char *szIfname, VEXA_NET_IF_INFO *pIfInfo, PVEXA_NET_INFO pNetInfo);
// With szIP the interface whose configured address is that text, else the
// one at the index of the logical list: 1 filled, 0 not found, -1.
int VEXANetGetCard1(int index, const char *szIP, PVEXA_NET_INFO pNetInfo);
// Type, ip and netmask from the interface's DHCP or static file: 0 or -1.
int VLIBNetGetIfIPConfig(const char *szIfname, PVEXA_NET_INFO pNetInfo);
// 1 with the configured IPADDR, 0 (empty buffer) when the interface is not
// in the logical list, -1.
int VEXAILnxGetIP(const char *szIfname, char *szIP, int cbIP);
// 1 when BOOTPROTO of the interface file is "dhcp", else 0.
int BlVEXALnxIsDHCP(const char *szIfname);
// 1 with the short host name (buffer of VEXA_NET_HOSTNAME_SIZE bytes at
// least), 0 when it is empty, -1.
int VEXALnxGetHostname(char *szHostname);
// 1 when the interface is among those of the type, else 0.
int VLIBNetIsDevTypeMatch(const char *szIfname, int type);
// 1 when the interface is a port of a bridge, else 0.
int VLIBNetIsBridgePort(const char *szIfname);

// Address texts.
int VLIBNetSepIP(const char *szIP, int rgPart[4]);
int VLIBNetIsIPAddr(const char *szIP);
int VLIBNetIsIPMask(char *szMask);
int VLIBNetCalMask(const int rgPart[4]);
// 2 (AF_INET), 10 (AF_INET6) or 0.
int VLIBNetIPFamilyGet(const char *szIP);

// Counters: a table of nItem valid rows (NULL on failure), filled by
// VLIBNetStatGetAll (rows filled, sorted by name, or -1).
VEXA_NET_STAT *VLIBNetStatInit(int nItem);
int VLIBNetStatGetAll(VEXA_NET_STAT *pStat, int nItem);
void VLIBNetStatFree(VEXA_NET_STAT *pStat);
// The order of VLIBNetStatGetAll: by name, for qsort.
int NetStatCompareName(const void *pLeft, const void *pRight);

// Clears the record and copies name, hardware address and the running flag
// of the enumerated interface (when given).
void NetInfoFill(PVEXA_NET_INFO pNetInfo, const VEXA_NET_IF_INFO *pIfInfo);
}
