// Service ports: the port definition files of "services.d" (one section per
// service with its title, description and the ports it opens), their writer
// with its side effects on the firewall and the router, the check that new
// ports are not claimed already, and sets of merged port ranges.
//
// A port list in text is a comma list of entries, each a port N or a range
// N:M, then optionally '/' and the protocols ("tcp", "udp" or "tcp,udp"):
// "5000/tcp", "137,138/udp", "55536:55899/tcp".
#pragma once

// Error codes of the port family (core codes such as VLIBC_ERR_BAD_ARGUMENT, VLIBC_ERR_OUT_OF_MEMORY and
// VLIBC_ERR_NO_SOURCE are named in vlibc/error_state.h).
enum : int {
    VEXA_ERR_PORT_DIR_LIST = 0x2A00,         // a port definition folder cannot be listed
    VEXA_ERR_PORT_VHOST_READ = 0x2A00,       // a user virtual-host file cannot be read
    VEXA_ERR_PORT_BUFFER_TOO_SMALL = 0xBF00, // a rendered port list or name does not fit
};

// Protocol bits of a port entry.
enum : int {
    VEXA_SERVICE_PROTO_TCP = 1,
    VEXA_SERVICE_PROTO_UDP = 2,
    VEXA_SERVICE_PROTO_ALL = 3,
};

// Direction of a port entry.
enum : int {
    VEXA_SERVICE_PORT_SRC = 0,
    VEXA_SERVICE_PORT_DST = 1,
};

// Port definition folders, by flag.
enum : int {
    VEXA_SERVICE_CONF_DIR_SYSTEM = 1, // "/usr/vexa/etc/services.d"
    VEXA_SERVICE_CONF_DIR_LOCAL = 2,  // "/usr/local/etc/services.d"
};

// Fields of a port definition writer request.
enum : int {
    // action
    VEXA_SERVICE_CONF_ACTION_WRITE = 1,
    VEXA_SERVICE_CONF_ACTION_WRITE_RESTART = 2,
    // restart flags
    VEXA_SERVICE_CONF_RESTART_FIREWALL = 0x1, // reload the firewall rules
    VEXA_SERVICE_CONF_RESTART_ROUTER = 0x2,   // refresh the router rules; "yes" of a new router rule
    // section operation: 1 adds or replaces the section, 2 and 3 leave the file alone
    VEXA_SERVICE_CONF_SECTION_SET = 1,
    // targets, also the mask of VLIBServiceIsPortConflict
    VEXA_SERVICE_CONF_TARGET_FIREWALL = 0x1, // the firewall rule files
    VEXA_SERVICE_CONF_TARGET_ROUTER = 0x2,   // the router's port-forwarding rules
    VEXA_SERVICE_CONF_TARGET_FILE = 0x4,     // the port definition file
    VEXA_SERVICE_CONF_TARGET_BUILTIN = 0x8,  // conflict check only: the system's own ports
    VEXA_SERVICE_CONF_TARGET_IN_USE = 0x10,  // conflict check only: ports in use now
};

// Checks of VLIBServiceIsPortConflict.
enum : int {
    VEXA_PORT_CONFLICT_FORWARD = 0x2,  // the router's port-forwarding rules
    VEXA_PORT_CONFLICT_SERVICES = 0x4, // the firewall services (built-in and services.d)
    VEXA_PORT_CONFLICT_BUILTIN = 0x8,  // the ports the system's own services use
    VEXA_PORT_CONFLICT_IN_USE = 0x10,  // local ports of open sockets
};

// Socket tables of VLIBNetGetPortUsedInRange.
enum : int {
    VEXA_PORT_USED_TCP = 1, // any other value: UDP
};

// Sizes of the records' text fields.
enum : int {
    VEXA_SERVICE_CONF_NAME_SIZE = 256,
    VEXA_SERVICE_CONF_KEY_SECTION_SIZE = 64,
    VEXA_SERVICE_CONF_KEY_SIZE = 128,
    VEXA_SERVICE_CONF_TEXT_SIZE = 128,
    VEXA_SERVICE_CONF_SETTING_KEY_SIZE = 128,
    VEXA_SERVICE_CONF_PORTS_SIZE = 1024,
};

extern "C" {

// One port entry.
typedef struct _tag_VEXA_SERVICE_CONF_PORT {
    int direction; // VEXA_SERVICE_PORT_SRC or VEXA_SERVICE_PORT_DST
    int is_range;  // 1 for begin:end, 0 for the single port begin
    int protocol;  // VEXA_SERVICE_PROTO_* bits
    int begin;
    int end; // ranges only
    struct _tag_VEXA_SERVICE_CONF_PORT *next;
} VEXA_SERVICE_CONF_PORT;

// One service section.
typedef struct _tag_VEXA_SERVICE_CONF_SECTION {
    char szName[VEXA_SERVICE_CONF_NAME_SIZE];
    char szTitleKeySection[VEXA_SERVICE_CONF_KEY_SECTION_SIZE]; // title_key: translation section
    char szTitleKey[VEXA_SERVICE_CONF_KEY_SIZE];                // title_key: translation key
    char szTitle[VEXA_SERVICE_CONF_TEXT_SIZE];
    char szDescKeySection[VEXA_SERVICE_CONF_KEY_SECTION_SIZE];
    char szDescKey[VEXA_SERVICE_CONF_KEY_SIZE];
    char szDesc[VEXA_SERVICE_CONF_TEXT_SIZE];
    int port_forward; // 1 when the router may forward the ports
    VEXA_SERVICE_CONF_PORT *pSrcPorts;
    VEXA_SERVICE_CONF_PORT *pDstPorts;
    struct _tag_VEXA_SERVICE_CONF_SECTION *next;
} VEXA_SERVICE_CONF_SECTION;

// One port definition file.
typedef struct _tag_VEXA_SERVICE_CONF {
    int version;
    char szSupportKey[VEXA_SERVICE_CONF_SETTING_KEY_SIZE]; // platform default telling support
    char szRunKey[VEXA_SERVICE_CONF_SETTING_KEY_SIZE];
    VEXA_SERVICE_CONF_SECTION *pSections;
    struct _tag_VEXA_SERVICE_CONF *next;
} VEXA_SERVICE_CONF;

// What VLIBServiceConfSectionSet writes and what it does besides.
typedef struct _tag_VEXA_SERVICE_CONF_REQUEST {
    int action;                                      // VEXA_SERVICE_CONF_ACTION_* (1..2)
    int restart;                                     // VEXA_SERVICE_CONF_RESTART_* bits (1..31)
    int section_op;                                  // 1..3
    int targets;                                     // VEXA_SERVICE_CONF_TARGET_* bits (1..31)
    char szFileName[VEXA_SERVICE_CONF_NAME_SIZE];    // the file inside the folder
    char szServiceName[VEXA_SERVICE_CONF_NAME_SIZE]; // the section replaced, the router rule's name
    int dir; // VEXA_SERVICE_CONF_DIR_* (1..3; the system folder when bit 1 is set)
} VEXA_SERVICE_CONF_REQUEST;

// A set of ports as sorted, disjoint and non-adjacent ranges: every entry
// has its end set (end = begin for a single port).
typedef struct _tag_VEXA_PORT_RANGE {
    int count;
    VEXA_SERVICE_CONF_PORT *pList;
} VEXA_PORT_RANGE;

// ---- Port definition files ----------------------------------------------
//
// Each reader puts what it read at the head of its list: a list holds its
// items in the reverse of the order in which they were read.

// The files of the folders (flags VEXA_SERVICE_CONF_DIR_*; the system folder
// first), each read in name order: the number of files read, or -1.
int VLIBServiceConfEnum(VEXA_SERVICE_CONF **ppList, int flags);
// One file: 0 and one more record at the head of the list, or -1.
int VLIBServiceConfGet(const char *szPath, VEXA_SERVICE_CONF **ppList);
// One service section of a file: 0 and one more section at the head, or -1.
int VLIBServiceConfSectionGet(const char *szPath, const char *szSection, VEXA_SERVICE_CONF_SECTION **ppList);
// A ports value ("80,443/tcp") into a new list of entries of the direction;
// *ppList must be empty. 0, or -1.
int VLIBServiceConfPortsGet(const char *szPorts, int direction, VEXA_SERVICE_CONF_PORT **ppList);
// 1 when the text is only digits with a value below 65536, else 0.
int VLIBServiceConfPortCheck(const char *szPort);
// Protocol bits of "tcp", "udp" or "tcp,udp" (any case, blanks allowed; the
// text is trimmed and lower-cased in place): 3 for NULL or an empty text, -1
// for anything else.
int VLIBServiceConfProtocolParse(char *szProtocols);
// The entries as "N" and "N:M" joined by ',' and their common protocols as
// "tcp", "udp" or "tcp,udp": 0, or -1 (VEXA_ERR_PORT_BUFFER_TOO_SMALL when either does not fit).
int VLIBServiceConfPortsToStr(const VEXA_SERVICE_CONF_PORT *pList, char *szPorts, int cbPorts, char *szProtocols,
                              int cbProtocols);
// The protocol table: {1, "tcp"}, {2, "udp"}.
int VLIBServiceConfProtocolCount(void);
int VLIBServiceConfProtocolBitGet(int row, int *pBit);
int VLIBServiceConfProtocolNameGet(int row, char *szName, int cbName);
// Puts a checked copy of the entry at the head of the list: 0, or -1.
int VLIBServiceComposePortInfo(VEXA_SERVICE_CONF_PORT **ppList, const VEXA_SERVICE_CONF_PORT *pPort);
// Puts a deep copy of the section (both port lists) at the head: 0, or -1.
int VLIBServiceComposeSectionInfo(VEXA_SERVICE_CONF_SECTION **ppList, const VEXA_SERVICE_CONF_SECTION *pSection);
// A copy of the list in the same order into *ppList (which it replaces): 0,
// or -1 with nothing copied.
int PortInfoListDup(const VEXA_SERVICE_CONF_PORT *pSrc, VEXA_SERVICE_CONF_PORT **ppDst);
// Free whole lists; NULL allowed.
void VLIBServiceConfPortFree(VEXA_SERVICE_CONF_PORT *pList);
void VLIBServiceConfSectionFree(VEXA_SERVICE_CONF_SECTION *pList);
void VLIBServiceConfFree(VEXA_SERVICE_CONF *pList);

// ---- The writer -----------------------------------------------------------

// Writes the section as the request says, after checking its destination
// ports against every other claim the targets name: 0, or -1.
int VLIBServiceConfSectionSet(const VEXA_SERVICE_CONF_REQUEST *pRequest, const VEXA_SERVICE_CONF_SECTION *pSection);
// Reloads the firewall rules and the router rules (VEXA_SERVICE_CONF_RESTART_*
// bits, 1..31) and then the relay daemon: 0, or -1.
int VLIBServiceConfServRestart(int restart);
// Copies of what the request's targets name, beside each as "<path>.tmp.<pid>":
// taken, moved back, removed. 0, or -1.
int VLIBServiceConfBackup(const VEXA_SERVICE_CONF_REQUEST *pRequest);
int VLIBServiceConfRestore(const VEXA_SERVICE_CONF_REQUEST *pRequest);
int VLIBServiceConfBackupRemove(const VEXA_SERVICE_CONF_REQUEST *pRequest);
// "/etc/portforward/rule.conf".
const char *VLIBPortForwardRuleFileGet(void);

// ---- The conflict check ---------------------------------------------------

// Whether any of the candidate ports (entries N or N:M separated by blanks or
// commas) of the protocols ("tcp", "udp", separated by blanks or commas; the
// text is trimmed and lower-cased in place) is claimed by what the mask
// (VEXA_PORT_CONFLICT_* bits, 1..31) names, leaving out the ports of the
// services of the skip list (names separated by blanks or commas). 1
// conflict, 0 none, -1 error; conflicting ports are added to *ppConflict,
// which the caller frees, even when the answer is -1.
int VLIBServiceIsPortConflict(const char *szSkipList, const char *szPorts, char *szProtocols, int mask,
                              VEXA_SERVICE_CONF_PORT **ppConflict);
// The distinct local ports in [low, high] of the TCP (VEXA_PORT_USED_TCP) or
// UDP socket tables, at most *pCount of them; *pCount becomes the number
// found. 0, or -1.
int VLIBNetGetPortUsedInRange(int *pPorts, int *pCount, int low, int high, int type);

// ---- Port range sets ------------------------------------------------------

// An empty set, or NULL when memory runs out.
VEXA_PORT_RANGE *VLIBPortRangeCreate(void);
void VLIBPortRangeFree(VEXA_PORT_RANGE *pSet);
// Merges the entry's range into the set (a single port's end is set to its
// begin first; the entry stays the caller's): 0, or -1.
int VLIBPortRangeAdd(VEXA_PORT_RANGE *pSet, VEXA_SERVICE_CONF_PORT *pEntry);
// Adds each comma-separated entry N or N:M of the text: 0, or -1.
int VLIBPortRangeImport(VEXA_PORT_RANGE *pSet, const char *szPorts);
// Adds every range of the source: 0, or -1.
int VLIBPortRangeJoin(VEXA_PORT_RANGE *pDst, const VEXA_PORT_RANGE *pSrc);
// Adds the intersection of a and b to the output: 0, or -1.
int VLIBPortRangeOverlap(const VEXA_PORT_RANGE *pA, const VEXA_PORT_RANGE *pB, VEXA_PORT_RANGE *pOut);
}
