// A trusted domain's DNS name and the reverse, from winbind's verbose
// trust listing kept in "trust_domain_info".
#include <sys/stat.h>

#include <cstdio>

#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/section.h"
#include "vlibc/unicode.h"
#include "wins_int.h"

using namespace shares::internal;

namespace {

// The checks both lookups share: trusted domains offered, an ADS domain,
// the listing present.
bool TrustInfoUsable()
{
    if (!WinsTrustDomainSupported(VLIBC_SRC_FILE, __LINE__) || WINIIsAds() != 1) {
        return false;
    }
    struct stat st;
    if (stat(kWinsTrustDomainInfoPath, &st) != 0) {
        VLIBC_LOG("trust domain info miss");
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return false;
    }
    return true;
}

// The name found is one the domain gave: it is handed on only when it may
// stand in the files it will reach.
int CopyName(const char *szFound, char *szOut, int cbOut)
{
    if (!DomainNameIsValid(szFound)) {
        VLIBC_LOG("invalid domain name [%s] in %s", szFound, kWinsTrustDomainInfoPath);
        VLIBC_ERR(VEXA_ERR_WINS_BAD_NAME);
        return -1;
    }
    if (std::snprintf(szOut, static_cast<size_t>(cbOut), "%s", szFound) >= cbOut) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}

} // namespace

int VLIBWinsTrustDomainFQDNGet(const char *szDomain, char *szFQDN, int cbFQDN)
{
    VLIBC_CHECK_ARG(((void *)0) != szDomain, -1);
    VLIBC_CHECK_ARG('\0' != *szDomain, -1);
    VLIBC_CHECK_ARG(((void *)0) != szFQDN, -1);
    VLIBC_CHECK_ARG(0 < cbFQDN, -1);
    if (!TrustInfoUsable()) {
        return -1;
    }
    char upper[1024];
    char fqdn[256];
    if (VLIBCUnicodeUTF8StrUpper(szDomain, upper, sizeof(upper)) < 0 ||
        VLIBCFileGetSectionValue(kWinsTrustDomainInfoPath, upper, "FQDN", fqdn, sizeof(fqdn)) != 0) {
        return -1;
    }
    return CopyName(fqdn, szFQDN, cbFQDN);
}

int VLIBWinsTrustDomainNameGet(const char *szFQDN, char *szDomain, int cbDomain)
{
    VLIBC_CHECK_ARG(((void *)0) != szFQDN, -1);
    VLIBC_CHECK_ARG('\0' != *szFQDN, -1);
    VLIBC_CHECK_ARG(((void *)0) != szDomain, -1);
    VLIBC_CHECK_ARG(0 < cbDomain, -1);
    if (!TrustInfoUsable()) {
        return -1;
    }
    char upper[1024];
    char domain[256];
    if (VLIBCUnicodeUTF8StrUpper(szFQDN, upper, sizeof(upper)) < 0 ||
        VLIBCFileGetKeyValue(kWinsTrustDomainInfoPath, upper, domain, sizeof(domain), 0) <= 0) {
        return -1;
    }
    return CopyName(domain, szDomain, cbDomain);
}
