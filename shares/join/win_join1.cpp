// Moving the Samba service into a Windows domain, or back to a workgroup.
#include <dirent.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "join_int.h"
#include "vexa/domaindb.h"
#include "vexa/ftputil.h"
#include "vexa/plugin.h"
#include "vexa/service.h"
#include "vlibc/lock.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/pause.h"
#include "vlibc/proc.h"
#include "vlibc/rewrite.h"
#include "vlibc/tool.h"
#include "vlibc/unicode.h"

using namespace shares::internal;

namespace {

// Turns a join request into normalised names and moves the Samba service into a domain or a
// workgroup as one guarded sequence. VEXAWinJoin1 holds one exclusive lock throughout and has
// Backups copy the configuration aside. It then either rewrites smb.conf for a workgroup, or tries
// WINIAdsJoin and, when that returns -1, WININt4Join. Pause keeps the services down while the name
// service setup is switched. A failure after the copies are made ends the pause and moves them
// back; success records the new state, rebuilds the lookup data of a domain and tells the
// plug-ins.
constexpr int kWinLockSeconds = 10;
// Ten tries with a one-second pause between them and none after the last, so the pauses add up to
// nine seconds at most.
constexpr int kWinbindWaitTries = 10;
constexpr int kWorkerStopSeconds = 5;
constexpr char kPauseReason[] = "VEXAWinJoin1";
constexpr char kWorkgroupForbidden[] = ";=\"<>*+:\\|?,[]/";
constexpr const char *kServices[] = {"samba", "nmbd", "winbindd"};

using Plugin = vlibc::Owned<VEXA_PLUGIN, VLIBPluginExit>;

// The join's own copy of the request: the names it normalises live here.
struct Context {
    // The szName, szUser and szPassword pointers of the join member point into these three
    // strings, so the strings must outlive the join and must not be changed once the pointers are
    // set.
    std::string name;
    std::string user;
    std::string password;
    VEXA_WIN_JOIN join = {};
};

bool Upper(const char *szText, std::string &out)
{
    // The conversion goes through a fixed buffer, and out is written only on success, so a failed
    // call leaves the caller's string as it was.
    char upper[1024];
    if (VLIBCUnicodeUTF8StrUpper(szText, upper, sizeof(upper)) < 0) {
        VLIBC_LOG_TEXT("%s(%d) VLIBCUnicodeUTF8StrUpper error:%x\n", kStageJoin, __LINE__,
                       static_cast<unsigned>(VLIBCErrorCodeGet()));
        return false;
    }
    out = upper;
    return true;
}

// The files a join changes. Each one that exists is copied aside before
// the join; a failed join moves back exactly the copies it made, and takes
// away the files of the private folder that were not there before (the
// attempt wrote them: a workgroup file naming a domain never joined), but
// nothing that was there and that it did not copy.
class Backups {
public:
    bool Make()
    {
        // The last entry is not a copy but the output of the join commands, which is opened for
        // appending; removing it here makes it hold the output of this attempt alone.
        for (const char *path :
             {kSmbConfBakPath, "/usr/vexa/etc/private/workgroup.bak", "/usr/vexa/etc/private/domain_user.bak",
              "/usr/vexa/etc/private/domain_group.bak", kLastJoinInfoPath}) {
            unlink(path);
        }
        struct File {
            const char *path;
            bool removable; // taken away after a failure when it was not there
        };
        for (const File file :
             {File{kSmbConfPath, false}, File{kWorkgroupPath, true},
              File{"/usr/vexa/etc/private/domain_group_member", true}, File{"/usr/vexa/etc/private/domain_user", true},
              File{"/usr/vexa/etc/private/domain_group", true}}) {
            struct stat st;
            // lstat does not follow links, so a dangling link still counts as present. An error
            // other than ENOENT puts the file in neither list, and Restore then leaves it alone.
            if (lstat(file.path, &st) != 0) {
                if (errno == ENOENT && file.removable) {
                    absent_.push_back(file.path);
                }
                continue;
            }
            const std::string bak = std::string(file.path) + ".bak";
            // The step runs /bin/cp -f itself; the log line names the command.
            const int rc = vlibc::RunTool({"/bin/cp", "-f", file.path, bak});
            if (rc != 0) {
                VLIBC_LOG_TEXT("run system [/bin/cp -f %s %s] failed! return value is [%d]\n", file.path, bak.c_str(),
                               rc);
                return false;
            }
            // A path is recorded only once cp has succeeded, so Restore does not move a
            // half-written copy over a good file.
            made_.push_back(file.path);
        }
        // The copies cp wrote are on the disk before the join changes the
        // files they keep.
        return made_.empty() || vlibc::SyncFileSystemOf((made_.front() + ".bak").c_str()) == 0;
    }
    // Moving a copy back uses it up, so this is meant to run once per Make. Results are not
    // checked: a path that fails does not keep the remaining ones from being handled.
    void Restore() const
    {
        VLIBC_LOG_TEXT("%s(%d), Restore", kStageJoin, __LINE__);
        for (const std::string &path : made_) {
            vlibc::LastingRename(-1, (path + ".bak").c_str(), path.c_str());
        }
        for (const std::string &path : absent_) {
            unlink(path.c_str());
        }
    }

private:
    std::vector<std::string> made_;
    std::vector<std::string> absent_;
};

// The services paused for the join, resumed by the same reason.
class Pause {
public:
    // With keep set, Begin succeeds without pausing anything and paused_ stays false, which turns
    // End into a no-op as well.
    explicit Pause(bool keep) : keep_(keep) {}
    bool Begin()
    {
        if (keep_) {
            return true;
        }
        // Set before the first service is paused, so that after a failure half-way, say at the
        // second of the three, End still resumes the first.
        paused_ = true;
        for (const char *service : kServices) {
            if (VLIBServicePauseByReason(service, kPauseReason) != 0) {
                VLIBC_LOG("win network error: failed to pause %s" VLIBC_ERR_SUFFIX, service, VLIBC_ERR_ARGS);
                return false;
            }
        }
        return true;
    }
    bool End()
    {
        if (!paused_) {
            return true;
        }
        // Cleared first, so a second call does nothing and returns true. That happens when End
        // itself fails in VEXAWinJoin1 and the restore path calls it again.
        paused_ = false;
        bool ok = true;
        // A service that fails to resume does not stop the loop; the others get their turn and the
        // failure is reported at the end.
        for (const char *service : kServices) {
            if (VLIBServiceResumeByReason(service, kPauseReason) != 0) {
                VLIBC_LOG("Resume %s fail" VLIBC_ERR_SUFFIX, service, VLIBC_ERR_ARGS);
                ok = false;
            }
        }
        return ok;
    }

private:
    bool keep_;
    bool paused_ = false;
};

// The lock stays held from the first backup to the last restore.
struct WinLock {
    // Taking the lock is the member's initialiser, so constructing the object is the attempt. The
    // destructor unlocks only what was really acquired.
    bool held = VLIBCFileLock(VLIBC_LOCK_WIN | VLIBC_LOCK_EX, kWinLockSeconds) == 0;
    ~WinLock()
    {
        if (held) {
            VLIBCFileUnlock(VLIBC_LOCK_WIN);
        }
    }
};

// For exits with nothing left to undo: it records the message for the join stage and gives the -1
// that the caller returns. Once services may be paused, the restore lambda is used instead.
int Fail(const char *szMessage)
{
    VLIBWinsState1Set(kStageJoin, szMessage);
    return -1;
}

bool WorkgroupNameIsValid(const std::string &name)
{
    for (const char c : name) {
        // The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61 and refused as a
        // control character, while as 195 it passes.
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr(kWorkgroupForbidden, c)) {
            return false;
        }
    }
    return !name.empty();
}

// A detached program that outlives the join: the domain-controller test.
void StartDcTest(const VEXA_WIN_JOIN &join)
{
    // Only the child gets 0 and enters the block; a failed fork is passed over, as the test is an
    // extra. The _exit is reached only when execl fails, and it skips the exit handlers and
    // buffered output inherited from the parent.
    if (VLIBCProcForkNoWaitChild() == 0) {
        setsid();
        execl(kDcTestTool, kDcTestTool, join.szNetbiosName, join.szFQDN, static_cast<char *>(nullptr));
        _exit(127);
    }
}

// A list build of an earlier join works for a domain that may be gone.
void StopListWorkers()
{
    for (const auto &[pidFile, name] : {std::pair{kWinsDomainUserPidPath, kWinsUserWorkerName},
                                        std::pair{kWinsDomainGroupPidPath, kWinsGroupWorkerName}}) {
        const int pid = WinsWorkerPid(pidFile, name);
        // The negative number signals the whole process group, so children of the worker are
        // reached too. The check for pid > 0 comes first because kill with 0 would signal the
        // caller's own group.
        if (pid > 0 && kill(-pid, SIGTERM) == 0) {
            // Signal 0 only asks whether the process still exists. That is 5 * 10 polls of 100 ms,
            // about five seconds, after which the code goes on even if the worker is still there.
            for (int i = 0; i < kWorkerStopSeconds * 10 && kill(pid, 0) == 0; ++i) {
                vlibc::Pause(std::chrono::milliseconds(100));
            }
        }
        unlink(pidFile);
    }
}

void RemoveLookupDatabases()
{
    unlink(kWinsDomainListPath);
    const vlibc::UniqueDir dir(opendir(kWinsPrivateDir));
    // With no directory the loop condition is null at once and nothing is removed. The lengths 15
    // and 16 cover just the prefixes, so names with any ending after them match too.
    while (const dirent *e = dir ? readdir(dir.get()) : nullptr) {
        if (std::strncmp(e->d_name, ".db.domain_user", 15) == 0 ||
            std::strncmp(e->d_name, ".db.domain_group", 16) == 0) {
            unlinkat(dirfd(dir.get()), e->d_name, 0);
        }
    }
}

void RebuildDomainLists()
{
    // The trust refresh is tried only once winbindd reports that it is running, and a failed
    // refresh uses up a try like a stopped service does. Running out of tries is only logged; the
    // lists are still built below.
    for (int i = 0; i < kWinbindWaitTries; ++i) {
        int status = 0;
        if (VLIBServiceStatusGet("winbindd", &status) == 0 && status == VEXA_SERVICE_STATUS_RUNNING &&
            VLIBWinsTrustDomainRefresh() == 0) {
            break;
        }
        if (i + 1 == kWinbindWaitTries) {
            VLIBC_LOG("waitting winbindd start error");
            break;
        }
        vlibc::Pause(std::chrono::seconds(1));
    }
    const int forked = VLIBCProcForkNoWaitChild();
    if (forked < 0) {
        VLIBC_LOG("fork process to get domain user/group info fail");
    } else if (forked == 0) {
        // The child gets a session of its own and the parent does not wait for it, so a long
        // listing does not hold up the join. A failure for the users does not keep the groups from
        // being refreshed.
        setsid();
        if (VLIBWinsRefreshUser(nullptr) != 0) {
            VLIBC_LOG("VLIBWinsRefreshUser Fail" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        }
        if (VLIBWinsRefreshGroup(nullptr) != 0) {
            VLIBC_LOG("VLIBWinsRefreshGroup Fail" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        }
        _exit(0);
    }
}

void RunPostPlugin(const char *szEvent, const std::string &domain)
{
    Plugin plugin;
    if (VLIBPluginInit("dirsvs", szEvent, plugin.ptr()) != 0) {
        VLIBC_LOG("failed Init Plugins");
        return;
    }
    VLIBPluginSetArg(plugin.get(), "TYPE", "domain");
    VLIBPluginSetArg(plugin.get(), "DOMAIN", domain.c_str());
    VLIBPluginSetIntArg(plugin.get(), "RESULT", 0);
    VLIBPluginAction(VEXA_PLUGIN_POST, plugin.get());
}

// The directory-service plug-ins told of a change of domain: none for a
// re-join of the same domain.
void TellPlugins(bool wasJoined, const std::string &oldName, const std::string &oldSid)
{
    char name[1024] = "";
    int joined = 0;
    // The new state is read back from the system, not taken from the request, so the plug-ins hear
    // of what is really in force.
    if (WINIQuery1(name, sizeof(name), &joined, nullptr) != 0) {
        VLIBC_LOG("Failed to get domain info.");
        return;
    }
    char sid[256] = "";
    if (joined && VLIBWinsDomSidGet(sid, sizeof(sid)) < 0) {
        VLIBC_LOG("Failed to get domain sid.");
        return;
    }
    // The SID decides when the old one is known, so a domain that only shows another name is still
    // the same one. Without it the names are compared regardless of case: CORP and corp are equal.
    if (wasJoined && joined && (!oldSid.empty() ? oldSid == sid : strcasecmp(oldName.c_str(), name) == 0)) {
        return;
    }
    // Moving from domain A to domain B sends a leave for A and then a join for B. Going from a
    // domain to a workgroup sends only the leave, and from one workgroup to another sends nothing.
    if (wasJoined) {
        RunPostPlugin("dirsvs_leave", oldName);
    }
    if (joined) {
        RunPostPlugin("dirsvs_join", name);
    }
}

} // namespace

int VEXAWinJoin1(const VEXA_WIN_JOIN *pRequest)
{
    // Declared first and so destroyed last: the lock is still held while every other local object
    // is cleaned up.
    const WinLock lock;
    if (!lock.held) {
        return Fail(kErrorSystem);
    }
    VLIBWinsState1Set(kStageJoin, "start");
    if (!pRequest || !pRequest->szName || !pRequest->szUser || !pRequest->szPassword) {
        VLIBC_LOG_TEXT("%s(%d) bad parameters", kStageJoin, __LINE__);
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return Fail(kErrorSystem);
    }
    // The old name and SID have to be read before anything changes, because TellPlugins compares
    // them with the new state at the very end.
    char oldName[1024] = "";
    int wasJoined = 0;
    if (WINIQuery1(oldName, sizeof(oldName), &wasJoined, nullptr) != 0) {
        VLIBC_LOG("Failed to get domain info.");
        return Fail(kErrorSystem);
    }
    char oldSid[256] = "";
    if (wasJoined && VLIBWinsDomSidGet(oldSid, sizeof(oldSid)) != 1) {
        // An unreadable SID is no reason to stop; left empty, it makes TellPlugins fall back to
        // comparing names.
        oldSid[0] = '\0';
    }

    Context ctx;
    if (!Upper(pRequest->szName, ctx.name)) {
        return Fail(kErrorSystem);
    }
    std::string user = pRequest->szUser;
    if (const size_t slash = user.find('\\'); slash != std::string::npos) {
        user.erase(0, slash + 1);
    }
    ctx.user = user.substr(0, user.find('@'));
    ctx.password = pRequest->szPassword;
    VEXA_WIN_JOIN &join = ctx.join;
    join.mode = pRequest->mode;
    join.keepServices = pRequest->keepServices;
    join.szName = ctx.name.data();
    join.szUser = ctx.user.data();
    join.szPassword = ctx.password.data();
    // The precision limits how far the request's list is read as well as what is written; a longer
    // list is cut to fit.
    std::snprintf(join.szDCList, sizeof(join.szDCList), "%.*s", static_cast<int>(sizeof(join.szDCList) - 1),
                  pRequest->szDCList);
    std::string text;
    // A failed conversion is not fatal here. The field keeps its zeroed, empty value, and the join
    // steps then look for the name themselves.
    if (pRequest->szFQDN[0] && Upper(pRequest->szFQDN, text)) {
        std::snprintf(join.szFQDN, sizeof(join.szFQDN), "%s", text.c_str());
    }
    if (pRequest->szNetbiosName[0] && Upper(pRequest->szNetbiosName, text)) {
        std::snprintf(join.szNetbiosName, sizeof(join.szNetbiosName), "%s", text.c_str());
    }

    // A workgroup name that smb.conf cannot hold is refused before anything
    // is touched.
    if (join.mode == VEXA_WIN_JOIN_WORKGROUP && !WorkgroupNameIsValid(ctx.name)) {
        VLIBC_LOG_TEXT("%s(%d) bad parameters\n", kStageJoin, __LINE__);
        return Fail("Invalid workgroup name.");
    }
    Backups backups;
    if (!backups.Make()) {
        VLIBC_LOG_TEXT("%s(%d) backup files failed\n", kStageJoin, __LINE__);
        backups.Restore();
        return Fail(kErrorSystem);
    }
    Pause pause(join.keepServices == 1);
    // The common way out once the copies exist. A null message leaves the recorded state
    // untouched, so the reason set by a join stage is not overwritten.
    const auto restore = [&](const char *szMessage) {
        if (szMessage) {
            VLIBWinsState1Set(kStageJoin, szMessage);
        }
        pause.End();
        backups.Restore();
        return -1;
    };

    if (join.mode == VEXA_WIN_JOIN_WORKGROUP) {
        // A workgroup change needs no controller, so the services are paused before the first
        // edit. In the domain branch the pause comes only after a join has succeeded, which keeps
        // them running through a failed attempt.
        if (!pause.Begin()) {
            VLIBC_LOG_TEXT("%s(%d) win network error:%x", kStageJoin, __LINE__,
                           static_cast<unsigned>(VLIBCErrorCodeGet()));
            return restore(kErrorSystem);
        }
        if (VLIBWinsNsswitchSet(0) != 0) {
            VLIBC_LOG_TEXT("%s(%d) modify nsswitch failed", kStageJoin, __LINE__);
            return restore(kErrorSystem);
        }
        if (ErrWINISmbConfModify1(&join, 0, 0) != 0) {
            VLIBC_LOG_TEXT("%s(%d) modify smb failed:%x", kStageJoin, __LINE__,
                           static_cast<unsigned>(VLIBCErrorCodeGet()));
            return restore(kErrorSystem);
        }
        // Logged only: chroot entries left behind do not undo the change to the workgroup.
        if (VEXAFTPDeleteAllChrootDomainUser() != 0) {
            VLIBC_LOG_TEXT("%s(%d) Failed to call VEXAFTPDeleteAllChrootDomainUser():%x", kStageJoin, __LINE__,
                           static_cast<unsigned>(VLIBCErrorCodeGet()));
        }
    } else {
        VLIBC_LOG("specify domain name=%s", join.szName);
        // A name without a dot is taken as the short domain name: CORP fills szNetbiosName
        // directly, while CORP.EXAMPLE leaves it empty for the join steps to look up.
        if (!std::strchr(join.szName, '.') && !join.szNetbiosName[0]) {
            std::snprintf(join.szNetbiosName, sizeof(join.szNetbiosName), "%s", join.szName);
        }
        int joined = WINIAdsJoin(&join);
        // Only -1 leads on to the RPC join; any other non-zero result goes straight to the
        // restore. The controller test is started only when both ways have failed.
        if (joined == -1) {
            joined = WININt4Join(&join);
            if (joined != 0) {
                StartDcTest(join);
            }
        }
        if (joined != 0) {
            return restore(nullptr);
        }
        if (!pause.Begin()) {
            VLIBC_LOG_TEXT("%s(%d) stop samba service failed\n", kStageJoin, __LINE__);
            return restore(kErrorSystem);
        }
        vlibc::Pause(std::chrono::seconds(1));
        if (VLIBWinsNsswitchSet(1) != 0) {
            VLIBC_LOG_TEXT("%s(%d) modify nsswitch failed\n", kStageJoin, __LINE__);
            return restore(kErrorSystem);
        }
    }

    if (VLIBWinsDomainJoinedSet(join.mode != VEXA_WIN_JOIN_WORKGROUP) != 0) {
        VLIBC_LOG("Failed to save domain info." VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
    }
    // The services have to be back before the domain lists are rebuilt, since RebuildDomainLists
    // waits for a running winbindd.
    if (!pause.End()) {
        VLIBC_LOG_TEXT("%s(%d) VexaWinNetwork fail", kStageJoin, __LINE__);
        return restore(kErrorSystem);
    }
    if (join.mode == VEXA_WIN_JOIN_DOMAIN) {
        VLIBWinsSetWbinfoAuthUser(join.szName, join.szUser, join.szPassword);
        // The order matters: a worker still running could write entries of the earlier domain
        // after the databases were removed, so workers stop first, the files go next and the
        // rebuild comes last.
        StopListWorkers();
        RemoveLookupDatabases();
        RebuildDomainLists();
    }
    unlink("/usr/vexa/etc/private/.cannot_connect_to_dc");
    TellPlugins(wasJoined != 0, oldName, oldSid);
    VLIBWinsState1Set(kStageJoin, "success");
    return 0;
}
