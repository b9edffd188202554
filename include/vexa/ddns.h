// DDNS: the section names of the dynamic-DNS client's configuration file
// (one section per provider account, usually "/etc/ddns.conf") as a chain of
// short name nodes, and the control of the DDNS daemon when the network
// settings change.
#pragma once

// Daemon actions; 0 and values above 4 do nothing.
enum : int {
    VEXA_DDNS_DAEMON_STOP = 1,
    VEXA_DDNS_DAEMON_RESTART = 2,
    VEXA_DDNS_DAEMON_RESTART_ALSO = 3,
    VEXA_DDNS_DAEMON_HUP = 4,
};

enum : int { VEXA_DDNS_NAME_SIZE = 16 };

extern "C" {

// One section name, cut to 15 characters.
typedef struct _tag_VEXA_DDNS_SECTION {
    char name[VEXA_DDNS_NAME_SIZE];
    struct _tag_VEXA_DDNS_SECTION *next;
} VEXA_DDNS_SECTION;

// The file's sections as a new chain in the reverse of their file order:
// the number of nodes (0 leaves *ppList unchanged), or -1.
int VEXADDNSEnumSection(const char *szFile, VEXA_DDNS_SECTION **ppList);
// Frees every node of the chain.
void VEXADDNSSectionFree(VEXA_DDNS_SECTION *pList);
// 1 done (or nothing to do), 0 the daemon is not running (stop and
// hang-up), -1 failure.
int VLIBServiceDDNSDaemonAction(int action);
}
