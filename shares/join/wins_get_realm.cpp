// The realm of the domain, from the Samba tool's ADS information query.
#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>

#include "join_int.h"
#include "vlibc/file_read.h"
#include "vlibc/log.h"

using namespace shares::internal;

namespace {

// The query against one address in the three forms the tool knows it by.
bool AdsInfoFrom(const std::string &host)
{
    // The first form that succeeds ends the search, and its answer stays in kAdsInfoPath, where
    // WINIGetRealm reads it.
    for (const char *option : {"-w", "-S", "-I"}) {
        if (WinsToolOutputToFile({kWinsNetTool, "ads", "info", option, host}, kAdsInfoPath) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int WINIAdsInfoGet(const char *szList)
{
    if (!szList || !*szList) {
        VLIBC_LOG("Invalid parameter, empty IP list");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // The first entry that answers is enough. An entry without a usable host part is skipped, so
    // one bad entry does not spoil the list.
    for (const std::string &entry : DomainListSplit(szList)) {
        const std::string host = DomainDcEntryHost(entry);
        if (!host.empty() && DomainDcEntryIsValid(host) && AdsInfoFrom(host)) {
            return 0;
        }
    }
    return -1;
}

int WINIGetRealm(VEXA_WIN_JOIN *pJoin)
{
    VLIBC_CHECK_ARG(((void *)0) != pJoin, -1);
    // Three sources in turn, each asked only when the ones before gave nothing: the controller
    // list, the NetBIOS name as -w and then as -S, and the KDC list.
    bool found = pJoin->szDCList[0] && WINIAdsInfoGet(pJoin->szDCList) == 0;
    if (!found && pJoin->szNetbiosName[0] && DomainNameIsValid(pJoin->szNetbiosName)) {
        found = WinsToolOutputToFile({kWinsNetTool, "ads", "info", "-w", pJoin->szNetbiosName}, kAdsInfoPath) == 0 ||
                WinsToolOutputToFile({kWinsNetTool, "ads", "info", "-S", pJoin->szNetbiosName}, kAdsInfoPath) == 0;
    }
    if (!found && pJoin->szKdcList[0]) {
        found = WINIAdsInfoGet(pJoin->szKdcList) == 0;
    }
    if (!found) {
        VLIBC_LOG_TEXT("%s(%d) can't get ads realm", __func__, __LINE__);
        return -1;
    }
    const std::optional<std::string> answer = vlibc::ReadFile(kAdsInfoPath);
    if (!answer) {
        VLIBC_LOG_TEXT("%s(%d) can't open file adsinfo, error is [%d]", __func__, __LINE__, errno);
        return -1;
    }
    std::string realm;
    // The tool can succeed without naming a realm, so an empty value counts as a failure too.
    if (!AdsInfoRealmParse(*answer, realm) || realm.empty()) {
        VLIBC_LOG("get empty realm");
        return -1;
    }
    // The realm goes into krb5.conf, smb.ads and smb.conf.
    if (!DomainNameIsValid(realm) || realm.size() >= sizeof(pJoin->szFQDN)) {
        // A realm that does not fit with its terminating null is refused, not cut, because a
        // shortened name would be a different realm.
        VLIBC_LOG("invalid realm [%s] of the domain", realm.c_str());
        VLIBC_ERR(VEXA_ERR_WINS_BAD_NAME);
        return -1;
    }
    // A difference in case alone keeps the spelling already there: CORP.EXAMPLE is not replaced by
    // corp.example.
    if (strcasecmp(realm.c_str(), pJoin->szFQDN) != 0) {
        std::snprintf(pJoin->szFQDN, sizeof(pJoin->szFQDN), "%s", realm.c_str());
    }
    VLIBC_LOG_TEXT("write realm = %s", pJoin->szFQDN);
    return 0;
}
