// This host's NetBIOS name and the conflicts it may have with the domain.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "join_int.h"
#include "vexa/net.h"
#include "vexa/netprobe.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

using namespace shares::internal;

// Finds the name this host goes by and checks it against the names of a domain. WINIGetHostName
// prefers the entry in smb.conf and falls back to the system's host name; it needs a buffer of
// VEXA_WIN_HOSTNAME_SIZE bytes. Both checks start from its result and return 1 for a conflict,
// while CheckDNSHostConflict also returns -1 when it cannot tell.
int WINIGetHostName(char *szHostName)
{
    VLIBC_CHECK_ARG(((void *)0) != szHostName, -1);
    if (VLIBCFileGetKeyValue(kSmbConfPath, "netbios name", szHostName, VEXA_WIN_HOSTNAME_SIZE, 0) > 1) {
        return 0;
    }
    char host[VEXA_NET_HOSTNAME_SIZE] = "";
    if (VEXALnxGetHostname(host) == 1) {
        std::snprintf(szHostName, VEXA_WIN_HOSTNAME_SIZE, "%s", host);
        return 0;
    }
    VLIBC_LOG("can't get HostName");
    return -1;
}

int WINICheckHostNameConflict(const char *szNetbiosName)
{
    VLIBC_CHECK_ARG(((void *)0) != szNetbiosName, 0);
    char host[VEXA_WIN_HOSTNAME_SIZE] = "";
    // A host name that cannot be read counts as no conflict, so it does not block a join.
    if (WINIGetHostName(host) != 0 || strcasecmp(host, szNetbiosName) != 0) {
        return 0;
    }
    VLIBC_LOG("QC HostName [%s] is the same as DC netbios name [%s]", host, szNetbiosName);
    return 1;
}

int CheckDNSHostConflict(const char *szFQDN)
{
    VLIBC_CHECK_ARG(((void *)0) != szFQDN, -1);
    char host[VEXA_WIN_HOSTNAME_SIZE] = "";
    if (WINIGetHostName(host) != 0) {
        return -1;
    }
    // The two extra bytes leave room for the dot and the terminating null.
    char name[VEXA_WIN_HOSTNAME_SIZE + VEXA_WIN_JOIN_FQDN_SIZE + 2];
    std::snprintf(name, sizeof(name), "%s.%s", host, szFQDN);
    VEXA_NET_ADDR addrs[20];
    const int found = VLIBNetHostAddrGet(name, addrs, 20, 0);
    if (found <= 0) {
        return 0;
    }
    VEXA_NET_IF_INFO ifs[VEXA_NET_MAX_IF];
    const int count = VLIBNetGetInterfaceInfo(ifs, VEXA_NET_MAX_IF, VEXA_NET_IF_LOGICAL);
    if (count <= 0) {
        VLIBC_LOG("No net interface found.\n");
        return -1;
    }
    for (int i = 0; i < count && i < VEXA_NET_MAX_IF; ++i) {
        char ip[VEXA_NET_IP_SIZE] = "";
        if (VEXAILnxGetIP(ifs[i].ifname, ip, sizeof(ip)) < 0) {
            VLIBC_LOG("%s(%d) VEXAILnxGetIP failed.(%X)", __func__, __LINE__,
                      static_cast<unsigned>(VLIBCErrorCodeGet()));
            return -1;
        }
        // One shared address is enough to show that the DNS record belongs to this host. The
        // second bound keeps the index inside the array of 20.
        for (int a = 0; a < found && a < 20; ++a) {
            if (std::strcmp(addrs[a].text, ip) == 0 || std::strcmp(addrs[a].text, ifs[i].ip) == 0) {
                return 0;
            }
        }
    }
    // The name resolves, but to none of the addresses of this host's interfaces, so another
    // machine seems to hold it.
    return 1;
}
