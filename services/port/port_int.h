// What the port functions share: the folders and files they keep, the
// reading of port numbers and port lists (one set of rules for every list:
// no empty entry, no number above 65535, a range read with its ends in
// order), the steps of the conflict check, the copies of the writer's
// backups.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vexa/firewall.h"
#include "vexa/netservice.h"
#include "vexa/port.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"

namespace services::internal {

inline constexpr const char *kServiceConfSystemDir = "/usr/vexa/etc/services.d";
inline constexpr const char *kServiceConfLocalDir = "/usr/local/etc/services.d";
inline constexpr const char *kPortForwardRuleFile = "/etc/portforward/rule.conf";
inline constexpr const char *kFirewallRuleDir = "/etc/firewall";
inline constexpr const char *kRouterTool = "/usr/vexa/sbin/vexaroutertool";
inline constexpr const char *kRouterExceeded = "Exceed max router rule";

inline constexpr int kPortMax = 65535;
inline constexpr int kPathBytes = 4096;

// One entry of a port list: a port (low = high) or a range.
struct PortSpan {
    int low = 0;
    int high = 0;
    bool range = false;
    bool reversed = false; // a range written higher end first
};

// The pieces between the delimiters, each trimmed as the configuration
// readers trim (vlibc::TrimQuoted); empty pieces are kept
// (and refused by the readers), unless skipEmpty.
std::vector<std::string> PortSplit(std::string_view text, const char *szDelims, bool skipEmpty);
// A port number: only digits, at least one, value at most 65535.
bool PortNumberParse(std::string_view text, int *pPort);
// "N" or "N<sep>M" with numbers as above; the ends of a range are put in
// order (low <= high), reversed telling that they were written the other
// way.
bool PortSpanParse(std::string_view text, char sep, PortSpan *pSpan);
// A new entry, or NULL when memory runs out.
VEXA_SERVICE_CONF_PORT *PortEntryNew(int direction, int protocol, const PortSpan &span);

// A service section name: not empty, only letters, digits, '-', '_' and '.'.
bool ServiceConfSectionNameOk(const char *szName);

// The files of one folder in name order, each put at the head of the list:
// the number read; 0 for a folder that does not exist; -1 (VEXA_ERR_PORT_DIR_LIST) when it
// cannot be listed.
int ServiceConfEnumDir(const char *szDir, VEXA_SERVICE_CONF **ppList);

// ---- The conflict check ---------------------------------------------------

// The candidate entries (each "N" or "N:M") compared with one other port
// text (a comma list of "N" and "N-M"): every overlap goes to the head of
// the conflict list as an entry of direction 0 and protocols 3. 1 when any
// entry conflicted, 0 when none, -1 for a malformed entry or when memory
// runs out.
int PortListConflict(const std::vector<std::string> &candidates, const char *szOther,
                     VEXA_SERVICE_CONF_PORT **ppConflict);
// A candidate range against one other span: 1 and the overlap added, 0, -1.
int PortListRangeConflict(const PortSpan &candidate, const PortSpan &other, VEXA_SERVICE_CONF_PORT **ppConflict);
// Adds the conflict entry low..high (a single port when they meet): 0, -1.
int PortInRangeAdd(int low, int high, VEXA_SERVICE_CONF_PORT **ppConflict);
// The ports the system's own service uses (from the system settings), added
// to the set: 0, or -1 when a setting cannot be read or is no port.
int GetServicePort(const char *szService, VEXA_PORT_RANGE *pSet);
// The local ports of open sockets of the protocol (tcp 1, udp 2) in
// [low, high] into a new array: 0, or -1 when memory runs out.
int PortUsedGet(int low, int high, int protocol, vlibc::UniqueMalloc<int> *pUsed, int *pCount);
// Drops one port, or every port of a list of port strings ("N", "N-M").
void PortUsedClear(int *pUsed, int *pCount, int port);
void PortUsedClearByList(int *pUsed, int *pCount, const VLIBC_SZ_LIST *pPorts);
// 1 when a "Listen" port of a user virtual-host file lies in [low, high]; 0;
// -1 when the file cannot be read.
int VHostPortConflict(const char *szFile, int maxVhost, int low, int high);
// Takes out of the used ports those that a skipped service owns: 1 when a
// skipped service's virtual host claims a port of the range (a conflict at
// once), 0, -1.
int ServicePortUsedFilter(int *pUsed, int *pCount, int low, int high, int protocol,
                          const std::vector<std::string> &skip, const VEXA_FW_SERVICE *pServices, int maxVhost);

// ---- The writer's backups -------------------------------------------------

// Copies (or, with blMove, moves) a regular file or a folder over the
// target, which is removed first: 0, or -1.
int ServiceConfPathCopy(const char *szSrc, const char *szDst, int blMove);
// Removes a regular file or a folder with all it holds; anything else, or
// nothing, is left alone. 0, or -1.
int ServiceConfPathRemove(const char *szPath);

// One backed-up path and its copy "<path>.tmp.<pid>".
struct ServiceConfBackupPath {
    std::string path;
    std::string copy;
};
// The paths the request's targets name: 0, or -1 (VLIBC_ERR_BAD_ARGUMENT) for targets that
// name none of them or a definition folder without a folder bit.
int ServiceConfBackupPaths(const VEXA_SERVICE_CONF_REQUEST *pRequest, std::vector<ServiceConfBackupPath> *pPaths);

} // namespace services::internal
