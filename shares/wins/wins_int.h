// What the functions of the SMB global options and of the domain share: the
// domain's files and tools, the one rule for names that come from a domain
// controller, and the running of the Samba tool with a password.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "smb/smb_int.h"
#include "vexa/wins.h"
#include "vlibc/tool.h"

namespace shares::internal {

// VLIBWinsGetAdvConf from the given file.
int WinsAdvConfRead(const char *szFile, VEXA_WIN_ADVCONF *pConf);

// The domain's private files.
inline constexpr char kWinsPrivateDir[] = "/usr/vexa/etc/private";
inline constexpr char kWinsDomainInfoPath[] = "/usr/vexa/etc/private/domain_info";
inline constexpr char kWinsTrustDomainInfoPath[] = "/usr/vexa/etc/private/trust_domain_info";
inline constexpr char kWinsDomainListPath[] = "/usr/vexa/etc/private/domain_list";
inline constexpr char kWinsKdcIpPath[] = "/usr/vexa/etc/private/kdc_ip";
inline constexpr char kWinsPdcIpPath[] = "/usr/vexa/etc/private/pdc_ip";
inline constexpr char kWinsDomainUserPidPath[] = "/tmp/domain_user.pid";
inline constexpr char kWinsDomainGroupPidPath[] = "/tmp/domain_group.pid";
inline constexpr char kWinsStatePath[] = "/var/log/winlock.state";

// The appliance's Samba, winbind, NetBIOS and Kerberos tools.
inline constexpr char kWinsNetTool[] = "/usr/vexa/bin/net";
inline constexpr char kWinsWbinfoTool[] = "/usr/vexa/bin/wbinfo";
inline constexpr char kWinsNmblookupTool[] = "/usr/vexa/bin/nmblookup";
inline constexpr char kWinsKinitTool[] = "/usr/vexa/sbin/kinit";

// A name that came from a domain controller, its tools or a request (realm,
// NetBIOS name, host, trusted domain): it ends up in smb.ads, krb5.conf,
// smb.conf, a file name of the private folder and a table name, so it must
// not end a line, open a section, change a path or stand for an option.
// 1 to 255 bytes; no control character, blank or any of ;="<>*+:\|?,[]/;
// not beginning with "." or "-". Bytes above 127 (UTF-8) are allowed.
bool DomainNameIsValid(std::string_view name);
// One entry of a domain-controller list that a tool gets as an address
// ("-S"): letters, digits, ".", "-" and ":" only, not beginning with "-".
bool DomainDcEntryIsValid(std::string_view entry);
// A comma list of domain controllers as a request gives it, fit to stand
// as one value in smb.ads and smb.conf: no control character and none of
// "=[]{};#\ and the double quote. Its entries reach a tool or krb5.conf
// only when they are DomainDcEntryIsValid; the empty list is valid.
bool DomainDcListIsValid(std::string_view list);
// An entry of a comma list without its ":port", "" for entries that ask for
// discovery.
std::string DomainDcEntryHost(std::string_view entry);
// The entries of a comma list, in order, empty ones dropped.
std::vector<std::string> DomainListSplit(std::string_view list);

// 1 when the platform offers trusted domains; else 0 with VLIBC_ERR_NOT_SUPPORTED.
int WinsTrustDomainSupported(const char *file, int line);

// Runs the Samba tool with the words. A password, when given, reaches it on
// standard input, which the tool reads through the descriptor that
// "PASSWD_FD" names: never on its command line, where every process could
// read it. The exit status, or -1.
int WinsNetRun(const std::vector<std::string> &words, const char *szPassword, vlibc::ToolRun how = {},
               vlibc::ToolResult *pResult = nullptr);

// Runs the tool with its standard output into a new file that replaces
// `path` only when the tool succeeded (exit status 0): 0; -1.
int WinsToolOutputToFile(const std::vector<std::string> &argv, const char *path, const char *szPassword = nullptr,
                         unsigned timeoutSec = 0);

// Writes the text as the whole new content of the file (0644), replacing
// it in one rename: 0; -1.
int WinsFileWrite(const char *path, std::string_view text);

// The first line of `wbinfo -D` output that begins with "SID" and holds
// ":": the text two bytes after the ":" up to the line end; false when none.
bool WbinfoSidParse(std::string_view output, std::string &sid);
// "domain\user%password" of `net getauthuser`: the parts (the password
// empty when the line has no "%"); false when the line has no backslash.
bool AuthUserLineParse(std::string_view line, std::string &domain, std::string &user, std::string &password);
// The address lines of "kdc_ip" joined with ",", lines that are no valid
// address skipped; *pLines the number joined. False when it cannot be read.
bool KdcListRead(const char *path, std::string &joined, int *pLines);

// The process name a domain user or group list worker gives itself, so that
// a pid file left in "/tmp" (which anyone may write) never makes the system
// signal some other process.
inline constexpr char kWinsUserWorkerName[] = "domain_user";
inline constexpr char kWinsGroupWorkerName[] = "domain_group";
// The pid of a running worker named by its pid file: above 1, alive, run by
// root, a process-group leader and of the worker's name. 0 when the file
// names no such process.
int WinsWorkerPid(const char *szPidFile, const char *szWorkerName);

} // namespace shares::internal
