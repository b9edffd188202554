// The files and listing commands of the domain user and group lists.
#include "domaindb_int.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vexa/wins.h"
#include "vlibc/file.h"
#include "vlibc/owner.h"
#include "vlibc/tool.h"

namespace shares::internal {

namespace {

// The order matters: DomainUGFilesOf takes index 0 for users and 1 for groups.
const DomainUGFiles kFiles[] = {
    {"user", "/usr/vexa/etc/private/domain_user", "/usr/vexa/etc/private/.db.domain_user", kWinsDomainUserPidPath,
     kWinsUserWorkerName, "domain_user"},
    {"group", "/usr/vexa/etc/private/domain_group", "/usr/vexa/etc/private/.db.domain_group", kWinsDomainGroupPidPath,
     kWinsGroupWorkerName, "domain_group"},
};

} // namespace

const DomainUGFiles &DomainUGFilesOf(int iType)
{
    return kFiles[iType == VEXA_DOMAIN_UG_GROUP ? 1 : 0];
}

std::vector<std::string> DomainUGListWords(int iType)
{
    // The conf file is read only in ADS mode, where its key can force rpc; outside ADS the method
    // is always rpc.
    const bool rpc = WINIIsAds() != 1 || VLIBCFileCheckKeyValue(kSmbInfoConfPath, "enable nt4 enum", "yes", 0) == 1;
    if (!rpc) {
        return {"ads", iType == VEXA_DOMAIN_UG_GROUP ? "group" : "user"};
    }
    if (iType == VEXA_DOMAIN_UG_GROUP) {
        return {"rpc", "group", "list", "global", "local"};
    }
    return {"rpc", "user"};
}

std::string DomainUGListPath(int iType, const std::string &upperDomain)
{
    return std::string(DomainUGFilesOf(iType).listBase) + "." + upperDomain;
}

std::string DomainUGFetchPath(int iType, const std::string &upperDomain, unsigned workerPid)
{
    // The pid keeps workers apart: for users, "CORP" and pid 1234 the path ends in
    // "domain_user.tmp.CORP.1234", beside the final "domain_user.CORP".
    return std::string(DomainUGFilesOf(iType).listBase) + ".tmp." + upperDomain + "." + std::to_string(workerPid);
}

bool DomainUGFetch(const std::vector<std::string> &words, const std::string &path, const char *szPassword)
{
    // O_TRUNC drops what an earlier attempt left, so the size test below sees only this run;
    // O_NOFOLLOW makes the open fail on a symbolic link.
    const vlibc::UniqueFd out(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!out) {
        return false;
    }
    vlibc::ToolRun how;
    how.outFd = out.get();
    if (WinsNetRun(words, szPassword, how) != 0) {
        return false;
    }
    struct stat st;
    return fstat(out.get(), &st) == 0 && st.st_size > 0;
}

std::string DomainUGLineName(std::string line)
{
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    // The order matters: the "\r" is last only once the "\n" is gone, so "bob\r\n" becomes "bob".
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace shares::internal
