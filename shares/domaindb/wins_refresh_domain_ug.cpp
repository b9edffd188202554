// Starting a rebuild of the domain user or group lists in the background.
#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "domaindb_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"

using namespace shares::internal;

namespace {

// The old lists of every domain, before a rebuild of all: a domain no
// longer trusted leaves no list behind.
void RemoveOldLists(const DomainUGFiles &files)
{
    const vlibc::UniqueDir dir(opendir(kWinsPrivateDir));
    if (!dir) {
        return;
    }
    const size_t prefix = std::strlen(files.listPrefix);
    while (dirent *e = readdir(dir.get())) {
        if (std::strncmp(e->d_name, files.listPrefix, prefix) == 0) {
            unlinkat(dirfd(dir.get()), e->d_name, 0);
        }
    }
}

} // namespace

int WinsRefreshDomainUG(int iType, const char *szDomain)
{
    if (!WinsTrustDomainSupported(VLIBC_SRC_FILE, __LINE__)) {
        return -1;
    }
    VLIBC_CHECK_ARG(VEXA_DOMAIN_UG_USER == iType || VEXA_DOMAIN_UG_GROUP == iType, -1);
    const DomainUGFiles &files = DomainUGFilesOf(iType);
    vlibc::OwnedList domains(VLIBCSzListAlloc(1024));
    if (!domains) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (szDomain) {
        // Trusted domains are always enabled, so any one may be asked for;
        // its name becomes a file name.
        if (!DomainNameIsValid(szDomain)) {
            VLIBC_ERR(VEXA_ERR_WINS_BAD_NAME);
            return -1;
        }
        if (VLIBCSzListPush(domains.ptr(), szDomain) < 0) {
            return -1;
        }
    } else if (VLIBWinsGetAllTrustDomain(domains.ptr()) != 0) {
        return -1;
    }
    if (WinsWorkerPid(files.pidFile, files.workerName) > 0) {
        return 0;
    }
    if (!szDomain) {
        RemoveOldLists(files);
    }
    const int forked = VLIBCProcForkNoWaitChild();
    if (forked < 0) {
        VLIBC_LOG("Failed to fork(). errno=[%d/%m]", errno);
        VLIBC_ERR(VLIBC_ERR_FORK);
        return -1;
    }
    if (forked == 0) {
        if (VLIBWinsGetDomainUG(iType, domains.ptr()) != 0) {
            VLIBC_LOG("query domain user/group fail using specify domain=%s", szDomain ? szDomain : "(all)");
            _exit(1);
        }
        _exit(0);
    }
    VLIBC_LOG_NOTICE("domain %s starts building.", files.word);
    return 0;
}

int VLIBWinsRefreshUser(const char *szDomain)
{
    return WinsRefreshDomainUG(VEXA_DOMAIN_UG_USER, szDomain);
}

int VLIBWinsRefreshGroup(const char *szDomain)
{
    return WinsRefreshDomainUG(VEXA_DOMAIN_UG_GROUP, szDomain);
}
