// The domains the lookup databases cover, as "domain_list" names them.
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "vlibc/log.h"
#include "wins_int.h"

using namespace shares::internal;

int VLIBWinsGetAllTrustDomain(VLIBC_SZ_LIST **ppListTrust)
{
    VLIBC_CHECK_ARG(((void *)0) != ppListTrust, -1);
    VLIBC_CHECK_ARG(NULL != *ppListTrust, -1);
    if (!WinsTrustDomainSupported(VLIBC_SRC_FILE, __LINE__)) {
        return -1;
    }
    struct stat st;
    if (stat(kWinsDomainListPath, &st) != 0) {
        VLIBWinsTrustDomainRefresh();
    }
    std::ifstream in(kWinsDomainListPath);
    if (!in) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    for (std::string domain; std::getline(in, domain);) {
        if (!domain.empty() && domain.back() == '\r') {
            domain.pop_back();
        }
        if (domain.empty()) {
            continue;
        }
        // Each name becomes a file name and a table name: the file may have
        // been written by another program.
        if (!DomainNameIsValid(domain)) {
            VLIBC_LOG("skip invalid domain name [%s] of %s", domain.c_str(), kWinsDomainListPath);
            continue;
        }
        if (VLIBCSzListPush(ppListTrust, domain.c_str()) < 0) {
            VLIBC_LOG("VLIBCSzListPush failed!! " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return -1;
        }
    }
    return 0;
}
