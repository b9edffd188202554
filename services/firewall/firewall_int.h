// What the firewall functions share: the files they read, the built-in
// service table and its port functions, the conversion of port lists into
// port strings, and the reading of one rule file against a service list.
#pragma once

#include <string>

#include "vexa/firewall.h"
#include "vexa/port.h"
#include "vlibc/list.h"

namespace services::internal {

inline constexpr const char *kFwRuleDir = "/etc/firewall";
inline constexpr const char *kFwScript = "/usr/vexa/etc/rc.d/S01iptables.sh";

// A port function of a built-in service: pushes its port strings onto the
// list; the number pushed (0: the service has no port here and is left out
// without a word), or -1 when a setting cannot be read.
using FwPortFn = int (*)(VLIBC_SZ_LIST **ppList);

int AdminPortGet(VLIBC_SZ_LIST **ppList);
int SecureAdminPortGet(VLIBC_SZ_LIST **ppList);
int WebDavPortGet(VLIBC_SZ_LIST **ppList);
int SecureWebDavPortGet(VLIBC_SZ_LIST **ppList);
int HttpsExtraPortGet(VLIBC_SZ_LIST **ppList);
int HttpExtraPortGet(VLIBC_SZ_LIST **ppList);
int FtpPortGet(VLIBC_SZ_LIST **ppList);
int MfpPortGet(VLIBC_SZ_LIST **ppList);
int IpcamPortGet(VLIBC_SZ_LIST **ppList);

// One built-in service: its ports are a fixed text or a port function.
struct FwBuiltinPorts {
    int protocol; // VEXA_FW_PROTO_*; 0: the service has no such ports
    const char *szPorts;
    FwPortFn fn;
};
struct FwBuiltinRow {
    const char *szId;
    const char *szSupportKey; // of the platform defaults; NULL: always supported
    int portForward;
    const char *szTitleSection;
    const char *szTitleKey;
    const char *szDescSection;
    const char *szDescKey;
    FwBuiltinPorts src;
    FwBuiltinPorts dst;
};
extern const FwBuiltinRow kFwBuiltinServices[];
extern const int kFwBuiltinServiceCount;

// 1 when the platform defaults say "yes" to the key (any case) or lack it.
int FwSupportKeyOn(const char *szKey);
// A fixed port text ("137,138,139,445") onto the list: 0, or -1 when an
// entry is not all digits.
int FwServicePortsParse(const char *szPorts, VLIBC_SZ_LIST **ppList);
// The entries of a port definition list as port strings ("%d", "%d-%d")
// with their protocol code: 0, or -1.
int FwServicePortListConvert(const VEXA_SERVICE_CONF_PORT *pList, int *pProtocol, VLIBC_SZ_LIST **ppList);

// The ports text of a rule with the services of a "SYS:" or "RESERVED:" list
// that are not in the service list taken out: true with the text, false when
// no service is left.
bool RuleServiceFilter(const char *szPorts, const VEXA_FW_SERVICE *pServices, std::string *pOut);
// The rules of one rule file against the service list into the adapter: the
// number of rules read, or -1.
int FwRuleFileRead(const char *szPath, const VEXA_FW_SERVICE *pServices, VEXA_FW_ADAPTER *pAdapter);

} // namespace services::internal
