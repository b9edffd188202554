// Which domains the user and group lookup databases cover: the own domain
// and every trusted domain whose controller accepts the machine account.
#include <string>

#include "vlibc/log.h"
#include "vlibc/tool.h"
#include "wins_int.h"

using namespace shares::internal;

namespace {

constexpr unsigned kAuthSeconds = 30;
constexpr unsigned kProbeSeconds = 5;

// The machine account's login to the domain, and when it fails the checks
// that tell the administrator why (each only logged).
bool MachineAccountWorks(const std::string &domain, const char *szFQDN, bool own)
{
    std::vector<std::string> words{"ads", "auth"};
    if (!own) {
        words.insert(words.end(), {"-S", szFQDN});
    }
    words.emplace_back("-P");
    vlibc::ToolRun how;
    how.timeoutSec = kAuthSeconds;
    VLIBCErrorCodeSet(0);
    if (WinsNetRun(words, nullptr, how) == 0) {
        return true;
    }
    VLIBC_LOG("domain [%s] auth/bind fail", domain.c_str());
    how.timeoutSec = kProbeSeconds;
    std::vector<std::string> info{"ads", "info"};
    if (!own) {
        info.insert(info.end(), {"-S", szFQDN});
    }
    if (WinsNetRun(info, nullptr, how) != 0) {
        VLIBC_LOG("domain [%s] LDAP service fail", domain.c_str());
    }
    if (WinsNetRun({"lookup", "DC", szFQDN}, nullptr, how) != 0) {
        VLIBC_LOG("domain [%s] DNS check LDAP srv fail", domain.c_str());
    }
    return false;
}

} // namespace

int VLIBWinsTrustDomainRefresh(void)
{
    if (!WinsTrustDomainSupported(VLIBC_SRC_FILE, __LINE__)) {
        return -1;
    }
    // A running list build reads "domain_list": it is left as it is.
    if (WinsWorkerPid(kWinsDomainUserPidPath, kWinsUserWorkerName) > 0 ||
        WinsWorkerPid(kWinsDomainGroupPidPath, kWinsGroupWorkerName) > 0) {
        return 0;
    }
    if (WinsToolOutputToFile({kWinsWbinfoTool, "-e", "--verbose"}, kWinsTrustDomainInfoPath) != 0) {
        VLIBC_LOG("can't get domain trust info " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    vlibc::ToolRun how;
    how.capture = true;
    vlibc::ToolResult listing;
    if (vlibc::RunTool({kWinsWbinfoTool, "-e"}, how, &listing) != 0) {
        VLIBC_ERR(VLIBC_ERR_CHILD);
        VLIBC_LOG("can't get domain trust list " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    const bool ads = WINIIsAds() == 1;
    std::string list;
    std::string_view rest = listing.output;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string domain(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!domain.empty() && domain.back() == '\r') {
            domain.pop_back();
        }
        if (domain.empty()) {
            continue;
        }
        // The names become file and table names: one that could not stand
        // there is left out.
        if (!DomainNameIsValid(domain)) {
            VLIBC_LOG("skip invalid trusted domain name [%s]", domain.c_str());
            continue;
        }
        const bool own = VLIBWinsIsOwnDomain(domain.c_str()) == 1;
        bool keep = own;
        char fqdn[256];
        if (ads && VLIBWinsTrustDomainFQDNGet(domain.c_str(), fqdn, sizeof(fqdn)) == 0) {
            keep = MachineAccountWorks(domain, fqdn, own) || own;
        }
        if (keep) {
            list += domain + "\n";
        }
    }
    return WinsFileWrite(kWinsDomainListPath, list);
}
