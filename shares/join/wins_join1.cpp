// The two ways into a domain: the ADS join (Kerberos login and an ADS
// join), and the RPC join of an NT4-style domain that follows when the
// first does not succeed.
#include <cstdio>
#include <cstring>
#include <string>

#include "join_int.h"
#include "vexa/netprobe.h"
#include "vlibc/log.h"

using namespace shares::internal;

namespace {

// Holds both ways of joining, which work on the same VEXA_WIN_JOIN. WINIAdsJoin fills in the DNS
// name, the KDC list and the NetBIOS name, logs in through Kerberos and joins. WININt4Join can
// follow on the same structure and uses whatever names and addresses the first attempt left there.
// Both end by probing the controller last recorded, but only the ADS join lets that probe decide
// its result.
constexpr char kUnreachable[] = "445/tcp is unreachable for DC. Please check the network and firewall settings.";
constexpr int kSmbPort = 445;
constexpr int kProbeSeconds = 5;

// An empty list or one with a star allows looking beyond the listed controllers; a list of plain
// entries restricts the search to them.
bool AsksDiscovery(const char *szList)
{
    return !szList[0] || std::strchr(szList, '*');
}

bool Lookup(char *szOut, size_t cbOut, const char *szList)
{
    return WINIWorkgroup(szOut, static_cast<int>(cbOut), szList) == 0;
}

// The last controller of "domain_info" when recorded within the last
// seconds, and whether its SMB port answers.
bool RecentControllerUnreachable(const char *szServerKey, const char *szTimeKey)
{
    char dc[256] = "";
    // No recent record gives false just as an answering port does: only a controller that is known
    // and silent counts as unreachable. The probe is skipped when there is nothing to probe.
    if (VLIBWinsDomainInfoDCGet(szServerKey, szTimeKey, dc, sizeof(dc)) != 1 ||
        VLIBNetIsConnected(dc, kSmbPort, kProbeSeconds) == 1) {
        return false;
    }
    VLIBC_LOG("445/tcp for DC [%s] is unreachable. Please check your network or firewall settings.", dc);
    return true;
}

} // namespace

int WINIAdsJoin(VEXA_WIN_JOIN *pJoin)
{
    VLIBC_LOG("Use ads join");
    if (!pJoin || !pJoin->szName || !pJoin->szUser || !pJoin->szPassword) {
        VLIBC_LOG("ads join:invalid parameter");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (pJoin->szFQDN[0]) {
        VLIBC_LOG("ads join: use FQDN=%s", pJoin->szFQDN);
    } else if (WINIGetRealm(pJoin) == 0) {
        VLIBC_LOG("ads join: get FQDN=%s", pJoin->szFQDN);
    } else if (std::strchr(pJoin->szName, '.') && DomainNameIsValid(pJoin->szName)) {
        std::snprintf(pJoin->szFQDN, sizeof(pJoin->szFQDN), "%s", pJoin->szName);
        VLIBC_LOG("ads join: use FQDN=%s", pJoin->szFQDN);
    } else {
        VLIBC_LOG_TEXT("%s(%d) ads get FQDN name fail", __func__, __LINE__);
        return -1;
    }

    // Both calls have to return 1; the KDC addresses are asked for only after the LDAP search has
    // found the domain.
    if (VEXAWinISearchLDAP(pJoin->szFQDN) == 1 && VEXAWinIGetKDCIP(pJoin->szKdcList, sizeof(pJoin->szKdcList)) == 1) {
        VLIBC_LOG("ads join: get dc ip=%s", pJoin->szKdcList);
    } else {
        pJoin->szKdcList[0] = '\0';
        VLIBC_LOG("ads join: dc ip failed");
    }

    if (pJoin->szNetbiosName[0]) {
        VLIBC_LOG("ads join: use domain netbios name=%s", pJoin->szNetbiosName);
    } else {
        char name[VEXA_WIN_JOIN_NETBIOS_SIZE] = "";
        // The listed controllers are asked first, whether or not the list also allows discovery.
        if (pJoin->szDCList[0] && Lookup(name, sizeof(name), pJoin->szDCList)) {
            VLIBC_LOG("ads join: get domain netbios name=%s", name);
        }
        if (!name[0] && AsksDiscovery(pJoin->szDCList) &&
            !(pJoin->szKdcList[0] && Lookup(name, sizeof(name), pJoin->szKdcList)) &&
            !Lookup(name, sizeof(name), pJoin->szFQDN)) {
            VLIBC_LOG("ads join: query netbios name failed");
        }
        std::snprintf(pJoin->szNetbiosName, sizeof(pJoin->szNetbiosName), "%s", name);
    }

    // A host with the same NetBIOS name as the domain would clash with it, so this ends the
    // attempt before any login. The DNS check after it only leaves a log line, as a stale record
    // need not stop a join.
    if (pJoin->szNetbiosName[0] && WINICheckHostNameConflict(pJoin->szNetbiosName) == 1) {
        VLIBWinsState1Set(kStageAds, "Invalid workgroup name.");
        return -1;
    }
    if (CheckDNSHostConflict(pJoin->szFQDN) == 1) {
        VLIBC_LOG("DNS server exist [%s] record, but it seems like an another client", pJoin->szFQDN);
    }

    // The first login uses the explicit controller list. The second, without it, is made only when
    // the list holds a star.
    if (WINIDoKrb5Login(pJoin, 1) != 0) {
        if (!pJoin->szDCList[0] || !std::strchr(pJoin->szDCList, '*')) {
            VLIBC_LOG("krb5 login with ip failed");
            return -1;
        }
        if (WINIDoKrb5Login(pJoin, 0) != 0) {
            VLIBC_LOG("krb5 login without ip failed");
            return -1;
        }
    }

    if (WINIAdsJoinSetConf(pJoin, 0) != 0 && WINIAdsJoinSetConf(pJoin, 1) != 0) {
        return -1;
    }
    // By now the join and the new configuration have both succeeded. The abort value instead of -1
    // keeps VEXAWinJoin1 from going on to the RPC join, and the recorded message names the port as
    // the cause.
    if (RecentControllerUnreachable("ads:dc_name", "ads:mtime")) {
        VLIBWinsState1Set(kStageJoin, kUnreachable);
        return VEXA_WIN_JOIN_ABORT;
    }
    return 0;
}

int WININt4Join(VEXA_WIN_JOIN *pJoin)
{
    VLIBC_LOG("Use rpc join");
    if (!pJoin || !pJoin->szName || !pJoin->szUser || !pJoin->szPassword) {
        VLIBC_LOG("rpc join:invalid parameter");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // After a failed ADS attempt this is often filled already, and the lookups below are then
    // skipped.
    if (pJoin->szNetbiosName[0]) {
        VLIBC_LOG("rpc join: use NetBios name=%s", pJoin->szNetbiosName);
    } else {
        char name[VEXA_WIN_JOIN_NETBIOS_SIZE] = "";
        if (pJoin->szDCList[0] && Lookup(name, sizeof(name), pJoin->szDCList)) {
            VLIBC_LOG("rpc join: get domain netbios name=%s", name);
        }
        if (!name[0] && AsksDiscovery(pJoin->szDCList)) {
            // A name without a dot, such as CORP, serves as the NetBIOS name itself. CORP.EXAMPLE
            // cannot, so the KDC list is asked, or the DNS name when that list is empty. Only
            // having neither source is an error here; a lookup that finds nothing leaves the name
            // empty and the join goes on.
            if (!std::strchr(pJoin->szName, '.')) {
                std::snprintf(name, sizeof(name), "%s", pJoin->szName);
                VLIBC_LOG("rpc join: use NetBios name=%s", name);
            } else if (pJoin->szKdcList[0]) {
                Lookup(name, sizeof(name), pJoin->szKdcList);
            } else if (pJoin->szFQDN[0]) {
                Lookup(name, sizeof(name), pJoin->szFQDN);
            } else {
                VLIBC_LOG("rpc join: query netbios name failed");
                return -1;
            }
        }
        std::snprintf(pJoin->szNetbiosName, sizeof(pJoin->szNetbiosName), "%s", name);
    }
    if (pJoin->szNetbiosName[0] && WINICheckHostNameConflict(pJoin->szNetbiosName) == 1) {
        VLIBWinsState1Set(kStageRpc, "Invalid workgroup name.");
        return -1;
    }
    // The name is checked before it is handed to the tool as an argument. The pdc query runs only
    // when the dc query fails, and its own failure is passed over because the join does not depend
    // on it.
    if (pJoin->szNetbiosName[0] && DomainNameIsValid(pJoin->szNetbiosName) &&
        WinsToolOutputToFile({kWinsNetTool, "lookup", "dc", pJoin->szNetbiosName}, kWinsPdcIpPath) != 0) {
        WinsToolOutputToFile({kWinsNetTool, "lookup", "pdc", pJoin->szNetbiosName}, kWinsPdcIpPath);
    }
    if (WINICheckAndJoinDomain(pJoin, 0, 0) != 0) {
        VLIBC_LOG_TEXT("%s(%d) rpc join failed\n", __func__, __LINE__);
        return -1;
    }
    // smb.conf is changed only after the join has succeeded; until then the attempt works with its
    // own smb.ads.
    if (ErrWINISmbConfModify1(pJoin, 0, 0) != 0) {
        VLIBC_LOG_TEXT("%s(%d) modify configuration failed\n", __func__, __LINE__);
        VLIBWinsState1Set(kStageRpc, kErrorSystem);
        return -1;
    }
    // The result is not used: an unreachable port leaves a log line, and the join still counts as
    // done.
    RecentControllerUnreachable("rpc:desthost", "rpc:mtime");
    return 0;
}
