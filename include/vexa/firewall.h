// The firewall's services and rule files. A firewall service is a name with
// its ports: the 26 built-in system services and every service section of
// the port definition files. The firewall keeps one rule file per network
// adapter in "/etc/firewall"; a rule allows or denies traffic from a source
// to ports given as numbers or as names of firewall services ("SYS:ftp,ssh").
#pragma once

#include "vlibc/list.h"

// Error codes of the firewall family (core codes such as VLIBC_ERR_BAD_ARGUMENT and VLIBC_ERR_OUT_OF_MEMORY
// are named in vlibc/error_state.h).
enum : int {
    VEXA_ERR_FIREWALL_RULE_READ = 0x8000,   // an adapter's rule file could not be read
    VEXA_ERR_FIREWALL_NO_SERVICES = 0x9900, // the firewall services could not be listed
};

// Protocol codes of a firewall service's ports.
enum : int {
    VEXA_FW_PROTO_NONE = 0,
    VEXA_FW_PROTO_TCP = 1,
    VEXA_FW_PROTO_UDP = 2,
    VEXA_FW_PROTO_BOTH = 3,
};

// Sizes of the records' text fields.
enum : int {
    VEXA_FW_NAME_SIZE = 64,
    VEXA_FW_KEY_SECTION_SIZE = 64,
    VEXA_FW_KEY_SIZE = 128,
    VEXA_FW_TEXT_SIZE = 128,
    VEXA_FW_ADAPTER_SIZE = 128,
    VEXA_FW_SOURCE_SIZE = 128,
    VEXA_FW_PORTS_SIZE = 1024,
};

extern "C" {

// One firewall service. Port strings are a port "N" or a range "N-M".
typedef struct _tag_VEXA_FW_SERVICE {
    char szName[VEXA_FW_NAME_SIZE];
    int supported;    // 1 when the package or feature is supported here
    int port_forward; // 1 when the router may forward its ports
    char szTitleKeySection[VEXA_FW_KEY_SECTION_SIZE];
    char szTitleKey[VEXA_FW_KEY_SIZE];
    char szTitle[VEXA_FW_TEXT_SIZE];
    char szDescKeySection[VEXA_FW_KEY_SECTION_SIZE];
    char szDescKey[VEXA_FW_KEY_SIZE];
    char szDesc[VEXA_FW_TEXT_SIZE];
    int dstProtocol; // VEXA_FW_PROTO_*
    VLIBC_SZ_LIST *pDstPorts;
    int srcProtocol;
    VLIBC_SZ_LIST *pSrcPorts; // NULL when the service names no source ports
    struct _tag_VEXA_FW_SERVICE *next;
} VEXA_FW_SERVICE;

// One rule of an adapter.
typedef struct _tag_VEXA_FW_RULES {
    int id;      // the number of its section "RULE_<id>"
    int enabled; // 0 or 1
    char szSource[VEXA_FW_SOURCE_SIZE];
    char *szPorts; // owned: a port text, or "SYS:" or "RESERVED:" and service names
    int protocol;  // at least 1
    int allow;
    struct _tag_VEXA_FW_RULES *next;
} VEXA_FW_RULES;

// One adapter's rule file.
typedef struct _tag_VEXA_FW_ADAPTER {
    char szName[VEXA_FW_ADAPTER_SIZE];
    int policy;
    VEXA_FW_RULES *pRules; // in file order
} VEXA_FW_ADAPTER;

// ---- The service list -----------------------------------------------------

// The built-in services and those of the port definition files, the first
// built-in one last: the number listed, or -1.
int VLIBFirewallServiceEnum(VEXA_FW_SERVICE **ppList);
// The service of exactly that name, or NULL.
VEXA_FW_SERVICE *VLIBFirewallServiceFind(VEXA_FW_SERVICE *pList, const char *szName);
void VLIBFirewallServiceFree(VEXA_FW_SERVICE *pList);
// The protocol code of port definition protocol bits 1..3; 0 for others.
int VLIBFirewallProtocolGet(int protocol);
// 1: the FTP passive, printer and camera port ranges are listed.
int VLIBFirewallPortRangeSupported(void);
// VLIBFirewallRulesReload of "/etc/firewall" with flag 0.
int VLIBFirewallReload(void);
// Runs the firewall script's "force-reload" with the flag ("1" or "0") and
// the rule folder: 0, or -1.
int VLIBFirewallRulesReload(const char *szDir, const int *pFlag);

// ---- Rule files -----------------------------------------------------------

// The rules of "<dir>/<adapter>.conf" whose services still exist: the number
// of rules read with a new adapter record in *ppAdapter (empty for a missing
// file), or -1.
int VLIBFirewallRuleGetByAdapter(const char *szDir, const char *szAdapter, VEXA_FW_ADAPTER **ppAdapter);
void VLIBFirewallAdapterFree(VEXA_FW_ADAPTER *pAdapter);
// A cleared rule with an empty ports buffer of VEXA_FW_PORTS_SIZE bytes in
// *ppRule, which must be empty: 0, or -1.
int VLIBFirewallBufRuleInit(VEXA_FW_RULES **ppRule);
void VLIBFirewallBufRuleFree(VEXA_FW_RULES *pList);
// 1 when some rule of some adapter names the service, 0 when none does, -1.
int VLIBFirewallServCheckExist(const char *szService);
}
