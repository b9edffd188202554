// The Samba tool's join with a configuration of its own for the attempt.
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "join_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

using namespace shares::internal;

namespace {

// smb.ads serves one attempt only: it goes whatever the outcome.
struct SmbAdsRemover {
    ~SmbAdsRemover() { unlink(kSmbAdsPath); }
};

// One join command, its output appended to "last_join_info" for the
// administrator; the password through the tool's password channel.
int Join(const VEXA_WIN_JOIN &join, bool ads, const char *szServer)
{
    std::vector<std::string> words{ads ? "ads" : "rpc", "join", "-U", join.szUser, "-s", kSmbAdsPath};
    if (szServer) {
        words.insert(words.end(), {"-S", szServer});
    }
    const vlibc::UniqueFd log(open(kLastJoinInfoPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600));
    vlibc::ToolRun how;
    how.outFd = log.get();
    how.errToOutFd = true;
    return WinsNetRun(words, join.szPassword, how);
}

} // namespace

int WINICheckAndJoinDomain(VEXA_WIN_JOIN *pJoin, int blAds, int blLdapSigning)
{
    VLIBC_CHECK_ARG(((void *)0) != pJoin, -1);
    VLIBC_CHECK_ARG(((void *)0) != pJoin->szUser, -1);
    VLIBC_CHECK_ARG(((void *)0) != pJoin->szPassword, -1);
    const SmbAdsRemover remover;
    vlibc::OwnedHash global;
    if (SmbSectionRead(kSmbConfPath, kSmbGlobalSection, 1024, global) < 0) {
        VLIBC_LOG("Failed to get clustering from smb.conf");
        return -1;
    }
    const char *clustering = VLIBCSzHashGetValue(global.get(), "clustering");
    const bool clustered = clustering && strcasecmp(clustering, "yes") == 0;
    const char *netbios = clustered ? VLIBCSzHashGetValue(global.get(), "netbios name") : nullptr;

    // The "netbios name" goes into smb.ads as smb.conf has it: a CR inside
    // it is part of what Samba reads on its line there and here.
    if (!JoinNamesAreValid(*pJoin) || (netbios && !SmbLineTextIsSafe(netbios))) {
        VLIBWinsState1Set(kStageCheckAndJoin, kErrorSystem);
        return -1;
    }
    if (WinsFileWrite(kSmbAdsPath,
                      SmbAdsText(*pJoin, blAds != 0, blLdapSigning != 0, clustered, netbios ? netbios : "")) != 0) {
        VLIBC_LOG("write smb.ads fail");
        VLIBWinsState1Set(kStageCheckAndJoin, kErrorSystem);
        return -1;
    }

    bool joined = Join(*pJoin, blAds != 0, nullptr) == 0;
    if (!joined && blAds) {
        // The controllers of the list, the last one first; only plain
        // addresses are ever handed to "-S".
        std::vector<std::string> servers = DomainListSplit(pJoin->szDCList);
        for (auto it = servers.rbegin(); !joined && it != servers.rend(); ++it) {
            if (it->find('*') != std::string::npos || !DomainDcEntryIsValid(*it)) {
                continue;
            }
            joined = Join(*pJoin, true, it->c_str()) == 0;
        }
    }
    if (!joined) {
        VLIBWinsState1Set(kStageCheckAndJoin, "join domain fail");
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    VLIBC_LOG("joined domain %s", blLdapSigning ? "with signing" : "");
    return 0;
}

int WINIAdsJoinSetConf(VEXA_WIN_JOIN *pJoin, int blLdapSigning)
{
    VLIBC_CHECK_ARG(((void *)0) != pJoin, -1);
    const int joined = WINICheckAndJoinDomain(pJoin, 1, blLdapSigning);
    if (joined != 0) {
        VLIBC_LOG("check and join failed (%d) (%d)", joined, blLdapSigning);
        return -1;
    }
    const int modified = ErrWINISmbConfModify1(pJoin, 1, blLdapSigning);
    if (modified != 0) {
        VLIBC_LOG("modify configuration failed (%d)", modified);
        VLIBWinsState1Set(kStageAdsSetConf, kErrorSystem);
        return -1;
    }
    return 0;
}
