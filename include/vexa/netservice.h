// The network-service switch: when an address, the host name or the MTU
// changes, or the DNS servers or the service port definitions change, the
// daemons that depend on them are started, stopped, restarted or reloaded
// in one place. The caller names the daemons by a mask and the action, or
// describes the network change and lets the switch choose; the "service"
// plug-in scripts hear of a change before and after; the result is a mask
// of what was done. All changes of all processes are serialised by
// lock_srvmgr.
//
// The switch keeps the caller's error code across its plug-in runs.
#pragma once

// Actions.
enum : int {
    VEXA_NET_SERVICE_STOP = 1,
    VEXA_NET_SERVICE_START = 2,
    VEXA_NET_SERVICE_RESTART = 3,
    VEXA_NET_SERVICE_RELOAD = 4,
};

// Changes of a change record, a bit each.
enum : int {
    VEXA_NET_SERVICE_CHANGE_IP = 1,
    VEXA_NET_SERVICE_CHANGE_HOSTNAME = 2,
    VEXA_NET_SERVICE_CHANGE_MTU = 4,
};

// Daemons of the mask.
enum : unsigned int {
    VEXA_NET_SERVICE_DATABASE = 0x20,         // the database, the indexer and the log daemon
    VEXA_NET_SERVICE_WEB_SYSTEM_RULE = 0x200, // alone with stop or start: reported as 0x40
    VEXA_NET_SERVICE_PRINTING = 0x400,
    VEXA_NET_SERVICE_RECOVERY = 0x10000, // stop only: the recovery markers go
    VEXA_NET_SERVICE_RELAY = 0x40000,
    VEXA_NET_SERVICE_LOG = 0x80000,
    VEXA_NET_SERVICE_ISCSI = 0x100000,
    VEXA_NET_SERVICE_PPPOE_RELAY = 0x200000,
    VEXA_NET_SERVICE_LDAP = 0x800000,
    VEXA_NET_SERVICE_WEB_SYSTEM = 0x80000000,
};

// What a change adds to the mask.
enum : unsigned int {
    VEXA_NET_SERVICE_IP_DAEMONS = 0x340000,
    VEXA_NET_SERVICE_HOSTNAME_DAEMONS = 0x200000,
    VEXA_NET_SERVICE_MTU_DAEMONS = 0x7c7fd7fd,
};

// Bits of the result.
enum : int {
    VEXA_NET_SERVICE_DONE_PGSQL = 0x20,
    VEXA_NET_SERVICE_DONE_WEB_SYSTEM_RULE = 0x40,
    VEXA_NET_SERVICE_DONE_WEB_SYSTEM = 0x200,
    VEXA_NET_SERVICE_DONE_PRINTING = 0x800,
    VEXA_NET_SERVICE_DONE_INDEXER = 0x2000,
    VEXA_NET_SERVICE_DONE_RELAY = 0x100000,
    VEXA_NET_SERVICE_DONE_LOG = 0x200000,
    VEXA_NET_SERVICE_DONE_ISCSI = 0x400000,
    VEXA_NET_SERVICE_DONE_PPPOE_RELAY = 0x800000,
    VEXA_NET_SERVICE_DONE_LDAP = 0x1000000,
};

extern "C" {

// A network change: its first word is not read here.
typedef struct _tag_VEXA_NET_SERVICE_CHANGE {
    int iReserved;
    int eType; // VEXA_NET_SERVICE_CHANGE_* bits
} VEXA_NET_SERVICE_CHANGE;

// The result mask, or -1. A change record with changes needs the restart
// action; a mask of 0 needs a change record with changes.
int VLIBNetService(unsigned int mask, int action, const VEXA_NET_SERVICE_CHANGE *pChange);
}
