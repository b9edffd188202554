// The worker of a rebuild: one child per domain fetches its list, then the
// database is built from the lists.
#include <fcntl.h>
#include <strings.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "domaindb_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/pause.h"
#include "vlibc/proc.h"
#include "vlibc/rewrite.h"
#include "vlibc/section.h"
#include "vlibc/unicode.h"

using namespace shares::internal;

namespace {

constexpr int kTrustedTries = 5;
constexpr std::chrono::seconds kTrustedPause{3};
constexpr size_t kDcEntryMax = 63;

using Plugin = vlibc::Owned<VEXA_PLUGIN, VLIBPluginExit>;

std::vector<std::string> With(std::vector<std::string> words, std::initializer_list<std::string> more)
{
    words.insert(words.end(), more);
    return words;
}

// The own domain's list: through each controller with the stored
// administrator account and then the machine account, then without a
// controller. 0 fetched, 1 not.
int FetchOwnDomain(int iType, const std::string &path)
{
    const std::vector<std::string> list = DomainUGListWords(iType);
    const char *const what = DomainUGFilesOf(iType).word;
    const bool ads = WINIIsAds() == 1;
    char dcList[128] = "";
    if (VLIBCFileGetSectionValue(kSmbConfPath, kSmbGlobalSection, "password server", dcList, sizeof(dcList)) != 0) {
        dcList[0] = '\0';
    }
    std::vector<std::string> realmOption;
    if (ads) {
        if (!dcList[0]) {
            if (VEXAWinIGetKDCIP(dcList, sizeof(dcList)) != 1) {
                VLIBC_LOG("query domain user/group fail using kdc ip=%s", dcList);
                dcList[0] = '\0';
            }
        }
        char realm[256] = "";
        // Only the rpc method in ADS mode names the realm as the server in the tries without a
        // controller; an invalid or missing realm leaves the option out.
        if (list[0] == "rpc" &&
            VLIBCFileGetSectionValue(kSmbConfPath, kSmbGlobalSection, "realm", realm, sizeof(realm)) == 0 &&
            DomainNameIsValid(realm)) {
            realmOption = {"-S", realm};
        }
    } else if (!dcList[0] || std::strchr(dcList, '*')) {
        char pdc[VEXA_WINS_PDC_IP_SIZE] = "";
        // An empty setting or one with '*' names no fixed controller, so the address from
        // VLIBWinsGetPdcIp is used, or an empty string when that finds none.
        std::snprintf(dcList, sizeof(dcList), "%s", VLIBWinsGetPdcIp(pdc) == 1 ? pdc : "");
    }

    char domain[129] = "";
    char user[1025] = "";
    char password[1025] = "";
    // The account needs a non-empty name as well as a successful lookup; without it the listings
    // go straight to the machine account.
    const bool admin =
        VLIBWinsGetWbinfoAuthUser(domain, sizeof(domain), user, sizeof(user), password, sizeof(password)) == 0 &&
        user[0];
    for (const std::string &entry : DomainListSplit(dcList)) {
        const std::string host = DomainDcEntryHost(entry);
        if (host.empty() || host.size() > kDcEntryMax || !DomainDcEntryIsValid(host)) {
            continue;
        }
        if (admin) {
            if (DomainUGFetch(With(list, {"-S", host, "-U", user}), path, password)) {
                return 0;
            }
            VLIBC_LOG("Failed to get %s %s from DC ip %s with domain admin account.", list[0].c_str(), what,
                      host.c_str());
        }
        if (DomainUGFetch(With(list, {"-S", host, "-P"}), path, nullptr)) {
            return 0;
        }
        VLIBC_LOG("Failed to get %s %s from DC ip %s with machine account.", list[0].c_str(), what, host.c_str());
    }
    // Reached when no controller gave a list or none was usable; the same two accounts are tried
    // in the same order.
    std::vector<std::string> withoutDc = list;
    withoutDc.insert(withoutDc.end(), realmOption.begin(), realmOption.end());
    if (admin) {
        if (DomainUGFetch(With(withoutDc, {"-U", user}), path, password)) {
            return 0;
        }
        VLIBC_LOG("Failed to get %s %s with domain admin account.", list[0].c_str(), what);
    }
    if (DomainUGFetch(With(withoutDc, {"-P"}), path, nullptr)) {
        return 0;
    }
    VLIBC_LOG("Failed to get %s %s with machine account.", list[0].c_str(), what);
    return 1;
}

// A trusted domain's list through its realm with the machine account.
int FetchTrustedDomain(int iType, const std::string &fqdn, const std::string &path)
{
    const std::vector<std::string> words = With(DomainUGListWords(iType), {"-S", fqdn, "-P"});
    for (int attempt = 1; attempt <= kTrustedTries; ++attempt) {
        if (DomainUGFetch(words, path, nullptr)) {
            return 0;
        }
        VLIBC_LOG("get domain user or group fail, get empty list");
        // No pause follows the last try, so five failures wait 4 x 3 = 12 seconds in all, besides
        // the time of the listings.
        if (attempt < kTrustedTries) {
            vlibc::Pause(kTrustedPause);
        }
    }
    return 1;
}

// After the children: the fetched list replaces the old one only when it
// holds names; every domain fetched ends with a list file, empty or not.
void PlaceList(const std::string &fetched, const std::string &final)
{
    struct stat st;
    // A symbolic link or other non-regular file under the final name is removed first, so it is
    // not taken for an old list to keep.
    if (lstat(final.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        unlink(final.c_str());
    }
    // The list a child wrote is on the disk before it takes the name, and
    // the name with its folder.
    const vlibc::UniqueFd list(open(fetched.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    // An empty or missing fetched file skips the rename, so the old list stays in use.
    if (DomainListFileCheck(fetched.c_str()) == 0 &&
        vlibc::LastingRename(list.get(), fetched.c_str(), final.c_str()) != 0) {
        VLIBC_LOG("fail mv %s %s\n", fetched.c_str(), final.c_str());
        return;
    }
    unlink(fetched.c_str());
    // LoadDomain fails, and with it the whole build, on a list file it cannot open, so a domain
    // without an older list gets an empty one.
    if (lstat(final.c_str(), &st) != 0) {
        WinsFileWrite(final.c_str(), "");
    }
}

} // namespace

// Runs one rebuild in the calling process, whose name and process group change: claims the pid
// file, forks a child per domain, puts their lists in place, then builds the database. Returns 0,
// or -1 when another worker runs or when the setup, the workgroup lookup or the build fails; a
// failed fetch is not in itself an error.
int VLIBWinsGetDomainUG(int iType, VLIBC_SZ_LIST **ppListDomain)
{
    VLIBC_CHECK_ARG(((void *)0) != ppListDomain, -1);
    VLIBC_CHECK_ARG(NULL != *ppListDomain, -1);
    VLIBC_CHECK_ARG(VEXA_DOMAIN_UG_USER == iType || VEXA_DOMAIN_UG_GROUP == iType, -1);
    if (!WinsTrustDomainSupported(VLIBC_SRC_FILE, __LINE__)) {
        return -1;
    }
    const DomainUGFiles &files = DomainUGFilesOf(iType);
    if (WinsWorkerPid(files.pidFile, files.workerName) > 0) {
        VLIBC_LOG("Other process are updating the domain user/group.");
        return -1;
    }
    // A join stops a worker by its process group, and knows it by its name.
    if (getpgrp() != getpid() && setpgid(0, 0) != 0) {
        VLIBC_LOG("error set PGID:%m");
    }
    prctl(PR_SET_NAME, files.workerName);
    // Written after the name is set, because WinsWorkerPid is given both the pid file and the
    // worker name.
    if (WinsFileWrite(files.pidFile, std::to_string(getpid()) + "\n") != 0) {
        return -1;
    }
    Plugin plugin;
    if (VLIBPluginInit("dirsvs", "dirsvs_db_refresh", plugin.ptr()) != 0) {
        VLIBC_LOG("VLIBPluginInit(%s) failed " VLIBC_ERR_SUFFIX, "dirsvs", VLIBC_ERR_ARGS);
        // From here on each way out must remove the pid file, or it would go on naming this
        // process.
        unlink(files.pidFile);
        return -1;
    }
    if (WinsDomainUGPluginRun(VEXA_PLUGIN_PRE, plugin.get(), iType, 0) != 0) {
        VLIBC_LOG("Fail to execute Domain refresh plugin (PRE)");
    }

    int result = 0;
    char workgroup[1024] = "";
    if (VLIBWinsWorkgroupGet(workgroup, sizeof(workgroup)) != 0) {
        // On -1 the loop and the build are skipped, but the pid file is still removed and the POST
        // stage still gets the result.
        result = -1;
    }
    struct Child {
        pid_t pid;
        std::string fetched;
        std::string final;
    };
    std::vector<Child> children;
    const unsigned worker = static_cast<unsigned>(getpid());
    for (int i = 0; result == 0 && i < (*ppListDomain)->count && i < VEXA_DOMAIN_UG_MAX_DOMAINS; ++i) {
        const char *domain = VLIBCSzListGet(*ppListDomain, i);
        char upper[1024];
        if (!*domain || !DomainNameIsValid(domain) || VLIBCUnicodeUTF8StrUpper(domain, upper, sizeof(upper)) < 0) {
            continue;
        }
        // The own domain is fetched through its controllers; any other needs its full name as the
        // server and is skipped when the lookup fails.
        const bool own = strcasecmp(domain, workgroup) == 0;
        char fqdn[256] = "";
        if (!own && VLIBWinsTrustDomainFQDNGet(domain, fqdn, sizeof(fqdn)) != 0) {
            continue;
        }
        // Both paths are worked out before the fork, so child and parent agree on them; the fetch
        // path carries the worker's pid, not the child's.
        Child child{0, DomainUGFetchPath(iType, upper, worker), DomainUGListPath(iType, upper)};
        // The fork flushes what the caller's streams hold first: a child
        // that starts a tool would otherwise write it a second time.
        child.pid = VLIBCProcForkEx(0);
        // A domain whose fork failed does not enter children, so its list file stays as it was.
        if (child.pid < 0) {
            VLIBC_LOG("Failed to fork(). errno=[%d/%m]", errno);
            continue;
        }
        if (child.pid == 0) {
            // _exit leaves at once, without running the owners' destructors or flushing streams
            // copied from the parent, so the plug-in is left to the parent.
            _exit(own ? FetchOwnDomain(iType, child.fetched) : FetchTrustedDomain(iType, fqdn, child.fetched));
        }
        children.push_back(std::move(child));
    }
    for (const Child &child : children) {
        // A signal may interrupt the wait; it is then repeated, so a list is not placed while its
        // child is still writing it.
        while (waitpid(child.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        PlaceList(child.fetched, child.final);
    }
    if (result == 0 && VLIBWinsBuildDomainDb(iType) != 0) {
        VLIBC_LOG("Build domain db fail" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        result = -1;
    }
    unlink(files.pidFile);
    if (VLIBPluginIsInit(plugin.get()) && WinsDomainUGPluginRun(VEXA_PLUGIN_POST, plugin.get(), iType, result) != 0) {
        VLIBC_LOG("Fail to execute Domain refresh plugin (POST)");
    }
    return result;
}
