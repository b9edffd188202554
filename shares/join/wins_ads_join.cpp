// The first way into a domain: a Kerberos login and an ADS join, under the
// domain's DNS name.
#include <cstdio>
#include <cstring>

#include "join_int.h"
#include "vlibc/log.h"

using namespace shares::internal;

namespace {

// Gathers what an ADS join needs and then runs it: the DNS name first, then controller addresses
// and the NetBIOS name, then the Kerberos login and the join itself. Each step stores its result
// in the shared VEXA_WIN_JOIN, where the later ones read it. The values stay there after a failure
// too.
constexpr char kUnreachable[] = "445/tcp is unreachable for DC. Please check the network and firewall settings.";

} // namespace

int WINIAdsJoin(VEXA_WIN_JOIN *pJoin)
{
    VLIBC_LOG("Use ads join");
    if (!pJoin || !pJoin->szName || !pJoin->szUser || !pJoin->szPassword) {
        VLIBC_LOG("ads join:invalid parameter");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // A name given in the request wins, then the realm a controller reports, and last the domain
    // name itself if it has a dot and is valid. Without a DNS name there is no realm to log in to.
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

    if (VEXAWinISearchLDAP(pJoin->szFQDN) == 1 && VEXAWinIGetKDCIP(pJoin->szKdcList, sizeof(pJoin->szKdcList)) == 1) {
        VLIBC_LOG("ads join: get dc ip=%s", pJoin->szKdcList);
    } else {
        // Emptied on failure, so that later checks of the first byte do not take a partly filled
        // list for an answer.
        pJoin->szKdcList[0] = '\0';
        VLIBC_LOG("ads join: dc ip failed");
    }

    if (pJoin->szNetbiosName[0]) {
        VLIBC_LOG("ads join: use domain netbios name=%s", pJoin->szNetbiosName);
    } else {
        char name[VEXA_WIN_JOIN_NETBIOS_SIZE] = "";
        if (pJoin->szDCList[0] && WorkgroupLookup(name, sizeof(name), pJoin->szDCList)) {
            VLIBC_LOG("ads join: get domain netbios name=%s", name);
        }
        // The KDC list is asked before the DNS name, and the message appears only when both give
        // nothing. That is not fatal: the NetBIOS name just stays empty.
        if (!name[0] && ControllerListAsksDiscovery(pJoin->szDCList) &&
            !(pJoin->szKdcList[0] && WorkgroupLookup(name, sizeof(name), pJoin->szKdcList)) &&
            !WorkgroupLookup(name, sizeof(name), pJoin->szFQDN)) {
            VLIBC_LOG("ads join: query netbios name failed");
        }
        std::snprintf(pJoin->szNetbiosName, sizeof(pJoin->szNetbiosName), "%s", name);
    }

    if (pJoin->szNetbiosName[0] && WINICheckHostNameConflict(pJoin->szNetbiosName) == 1) {
        VLIBWinsState1Set(kStageAds, "Invalid workgroup name.");
        return -1;
    }
    if (CheckDNSHostConflict(pJoin->szFQDN) == 1) {
        VLIBC_LOG("DNS server exist [%s] record, but it seems like an another client", pJoin->szFQDN);
    }

    if (WINIDoKrb5Login(pJoin, 1) != 0) {
        // A list without a star names the only controllers allowed, so the login is not repeated
        // without it.
        if (!pJoin->szDCList[0] || !std::strchr(pJoin->szDCList, '*')) {
            VLIBC_LOG("krb5 login with ip failed");
            return -1;
        }
        if (WINIDoKrb5Login(pJoin, 0) != 0) {
            VLIBC_LOG("krb5 login without ip failed");
            return -1;
        }
    }

    // The variant with LDAP signing runs only when the plain one has failed.
    if (WINIAdsJoinSetConf(pJoin, 0) != 0 && WINIAdsJoinSetConf(pJoin, 1) != 0) {
        return -1;
    }
    if (RecentControllerUnreachable("ads:dc_name", "ads:mtime")) {
        VLIBWinsState1Set(kStageJoin, kUnreachable);
        return VEXA_WIN_JOIN_ABORT;
    }
    return 0;
}
