// The share update on the appliance's own paths: what the "share_set"
// plug-ins see, what reaches the share database and smb.conf, the changes
// refused before anything is written, the files that follow a share (file
// index, watch list), and the recycle-bin switches built on it.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "appliance_test.h"
#include "shares/index/index_int.h"
#include "tests/shares/fileindex_daemon.h"
#include "tests/shares/share_records.h"
#include "tests/shares/testparm.h"
#include "vexa/ebox.h"
#include "vexa/recycle.h"
#include "vexa/share.h"
#include "vexa/update.h"
#include "vlibc/error_state.h"
#include "vlibc/file.h"
#include "vlibc/proc.h"
#include "vlibc/section.h"

namespace {

using sharetest::Desc;
using sharetest::MakeSambaFolders;
using sharetest::OwnedShare;
using sharetest::Rec;
using sharetest::StoredStatus;
using sharetest::StoreShares;
using sharetest::TestparmSection;
using vexasim::Appliance;
using vexasim::FakeResponse;
using vexasim::FakeSpec;

const char kSmbConf[] = "/usr/vexa/etc/smb.conf";
const char kRuns[] = "/tmp/plugin_runs";
const char kS2sTools[][48] = {"/usr/vexa/bin/s2s_rmWatchedShare", "/usr/vexa/bin/s2s_addWatchedShare",
                              "/usr/vexa/bin/s2s_syncShareRealtimeTask"};

std::vector<std::string> Runs()
{
    std::vector<std::string> lines;
    const std::string text = Appliance::Exists(kRuns) ? Appliance::ReadFile(kRuns) : "";
    for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(text.substr(start, nl - start));
    }
    return lines;
}

std::string SmbValue(const char *section, const char *key)
{
    char value[256];
    return VLIBCFileGetSectionValue(kSmbConf, section, key, value, sizeof(value)) == 0 ? value : "<absent>";
}

class UpdateTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        unlink("/usr/local/libexec");
        Appliance::MakeDirs("/usr/local/libexec");
        Appliance::MakeDirs("/usr/vexa/etc");
        Appliance::MakeDirs("/usr/vexa/etc.defaults");
        Appliance::MakeDirs("/etc.defaults");
        Defaults("");
        app.SetProcFile("/proc/mounts", "/dev/vg1000/lv /volume1 ext4 rw 0 0\n");
        Appliance::MakeDirs("/volume1/photo");
        Appliance::MakeDirs("/volume1/data");
        Appliance::WriteFile(kSmbConf, "[global]\n\tworkgroup=WORKGROUP\n");
        app.InstallFake("/usr/vexa/bin/vexaacltool");
        // The plug-in logs its stage with what it was told.
        Appliance::MakeDirs("/usr/libexec/share_set");
        Appliance::InstallScript("/usr/libexec/share_set/hook",
                                 "if [ \"$1\" = --sdk-mod-ver ]; then echo 2.0; exit 0; fi\n"
                                 "echo \"$1 RESULT=$RESULT SHARE_NAME=$SHARE_NAME SHARE_STATUS=$SHARE_STATUS "
                                 "ORIGIN_SHARE_NAME=$ORIGIN_SHARE_NAME PERMISSION_CHANGE=$PERMISSION_CHANGE\" >> " +
                                     std::string(kRuns) + "\n");
        StoreShares({{.name = "photo", .path = "/volume1/photo", .status = VEXA_SHARE_STATUS_MEDIAINDEX},
                     {.name = "data", .path = "/volume1/data", .status = 0}});
        shares::internal::FindexSupportFlagsForget();
        VLIBCErrorCodeSet(0);
    }
    void TearDown() override { shares::internal::FindexSupportFlagsForget(); }
    static void Defaults(const std::string &more)
    {
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", "maxdisks=\"4\"\nsupportfileindex=\"yes\"\n" + more);
    }
    static int Update(Rec r)
    {
        const VEXA_SHARE d = Desc(r);
        VLIBCErrorCodeSet(0);
        return VEXAShareUpdate(&d) == 0 ? 0 : VLIBCErrorCodeGet();
    }
    void InstallS2s(int status = 0)
    {
        FakeSpec spec;
        spec.responses = {FakeResponse{status, "", ""}};
        for (const char *tool : kS2sTools) {
            app.InstallFake(tool, spec);
        }
    }
};

TEST_F(UpdateTest, RecycleBinOnForPhoto)
{
    ASSERT_EQ(0, VEXARecycleStatusSet("photo", 1)) << std::hex << VLIBCErrorCodeGet();
    EXPECT_EQ(0x120, StoredStatus("photo"));
    EXPECT_EQ("yes", SmbValue("photo", "enable recycle bin"));
    EXPECT_EQ((std::vector<std::string>{
                  "--pre RESULT=0 SHARE_NAME=photo SHARE_STATUS=normal ORIGIN_SHARE_NAME=photo PERMISSION_CHANGE=0",
                  "--post RESULT=0 SHARE_NAME=photo SHARE_STATUS=normal ORIGIN_SHARE_NAME=photo PERMISSION_CHANGE=0"}),
              Runs());

    // Asked again: nothing runs, nothing is written.
    unlink(kRuns);
    Appliance::WriteFile(kSmbConf, "[global]\n");
    ASSERT_EQ(0, VEXARecycleStatusSet("photo", 1));
    EXPECT_TRUE(Runs().empty());
    EXPECT_EQ("[global]\n", Appliance::ReadFile(kSmbConf));
}

// The plug-ins of the stage before the change run with no lock held, and
// another program may change the share database meanwhile: the store then
// works on the file as it is now, never on what the read saw of it.
TEST_F(UpdateTest, ADatabaseChangedBeforeTheStoreIsWrittenAsItIsNow)
{
    const std::string db = "/usr/vexa/etc/vexashare.db";
    Appliance::MakeDirs("/volume1/music");
    const std::string before = Appliance::ReadFile(db);
    StoreShares({{.name = "music", .path = "/volume1/music", .status = 0}});
    const std::string changed = Appliance::ReadFile(db);
    Appliance::WriteFile("/tmp/changed.db", changed);
    struct Case {
        const char *name;
        std::string change; // what the stage does to a file without music
    };
    // One process, one update after the other: what an update before saw
    // of the file, changed or not, is no news for the next.
    const Case cases[] = {
        {.name = "unchanged", .change = ""},
        {.name = "rewritten in place", .change = "cat /tmp/changed.db > " + db},
        {.name = "replaced", .change = "cp /tmp/changed.db " + db + ".new && mv " + db + ".new " + db},
        {.name = "unchanged after changes", .change = ""},
        {.name = "rewritten in place again", .change = "cat /tmp/changed.db > " + db},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(db, c.change.empty() ? changed : before);
        Appliance::InstallScript("/usr/libexec/share_set/other",
                                 "if [ \"$1\" = --sdk-mod-ver ]; then echo 2.0; exit 0; fi\n"
                                 "if [ \"$1\" = --pre ]; then " +
                                     (c.change.empty() ? "true" : c.change) + "; fi\n");
        ASSERT_EQ(0, VEXARecycleStatusSet("photo", 1)) << std::hex << VLIBCErrorCodeGet();
        EXPECT_EQ(0x120, StoredStatus("photo"));
        EXPECT_EQ(0, StoredStatus("music")) << "the other program's share is kept";
        EXPECT_EQ("yes", SmbValue("photo", "enable recycle bin"));
        EXPECT_EQ("/volume1/music", SmbValue("music", "path"));
    }
}

// A child made by the fork function that closes what it inherited opens
// files of its own under the numbers the parent used for its own: a share
// update in the child, after updates in the parent, leaves every one of
// them open.
TEST_F(UpdateTest, AnUpdateInAForkedChildLeavesTheChildsFilesOpen)
{
    ASSERT_EQ(0, VEXARecycleStatusSet("photo", 1)) << std::hex << VLIBCErrorCodeGet();
    ASSERT_EQ(0, VEXARecycleStatusSet("photo", 0)) << std::hex << VLIBCErrorCodeGet();
    Appliance::WriteFile("/tmp/child_file", "the child's\n");
    // Exit status: 0 all open, 1 a file closed under the child, 2 the
    // update failed, 3 the files could not be opened.
    const pid_t pid = VLIBCProcForkEx(VLIBC_FORK_CLOSE_FDS);
    if (pid == 0) {
        constexpr int kUpTo = 256;
        std::vector<int> fds;
        const int first = open("/tmp/child_file", O_RDONLY | O_CLOEXEC);
        for (int fd = first; fd >= 0 && fd < kUpTo; fd = dup(first)) {
            fds.push_back(fd);
        }
        if (fds.empty() || fds.back() < kUpTo - 1) {
            _exit(3);
        }
        struct stat own {};
        if (fstat(first, &own) != 0) {
            _exit(3);
        }
        const int rc = VEXARecycleStatusSet("data", 1);
        // Open under the same number is not enough: a number closed under
        // the child may have been taken again by what closed it.
        for (const int fd : fds) {
            struct stat now {};
            if (fstat(fd, &now) != 0 || now.st_dev != own.st_dev || now.st_ino != own.st_ino) {
                _exit(1);
            }
        }
        _exit(rc == 0 ? 0 : 2);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(0x100, StoredStatus("data"));
}

// An old [global] value with a CR inside, which Samba reads as part of its
// line, is carried over as it stands by every regeneration: the updates
// after it succeed as the first one does, and testparm, Samba's own reader,
// reads the global section of each new file as it read the old one.
TEST_F(UpdateTest, ACarriageReturnInAnOldGlobalValueIsCarriedOverByEveryUpdate)
{
    MakeSambaFolders();
    const auto globals = [this] { return TestparmSection(app, kSmbConf, "global"); };
    Appliance::WriteFile(kSmbConf, "[global]\n\tworkgroup=WORKGROUP\n\tserver string=vexa\rnas\r\n");
    const std::string before = globals();
    ASSERT_NE(std::string::npos, before.find("\tserver string = vexa\rnas\n")) << before;
    for (int on : {1, 0, 1}) {
        SCOPED_TRACE(on);
        ASSERT_EQ(0, VEXARecycleStatusSet("data", on)) << std::hex << VLIBCErrorCodeGet();
        EXPECT_EQ(on ? "yes" : "no", SmbValue("data", "enable recycle bin"));
        EXPECT_EQ("vexa\rnas", SmbValue("global", "server string"));
        EXPECT_EQ(before, globals());
    }
}

TEST_F(UpdateTest, TheDefaultBitsOfTheNameAreStoredEvenWhenTheCallerLacksThem)
{
    ASSERT_EQ(0, Update({.name = "photo", .path = "/volume1/photo", .status = VEXA_SHARE_STATUS_RECYCLE}));
    EXPECT_EQ(0x120, StoredStatus("photo"));
}

TEST_F(UpdateTest, AnUnchangedShareWritesNothingAndRunsNoPlugin)
{
    const std::string before = Appliance::ReadFile(kSmbConf);
    EXPECT_EQ(0, Update({.name = "photo", .path = "/volume1/photo", .status = 0}));
    EXPECT_EQ(before, Appliance::ReadFile(kSmbConf));
    EXPECT_TRUE(Runs().empty());
}

TEST_F(UpdateTest, ChangesRefusedBeforeAnyPluginRuns)
{
    Appliance::MakeDirs("/volume1/other");
    struct Case {
        const char *name;
        Rec share;
        int code;
    } cases[] = {
        {.name = "moved", .share = {.name = "data", .path = "/volume1/other"}, .code = VEXA_ERR_SHARE_PATH_ERROR},
        {.name = "moved to a folder of the name",
         .share = {.name = "data", .path = "/volume1/data/../data"},
         .code = VEXA_ERR_SHARE_PATH_ERROR},
        {.name = "encryption on",
         .share = {.name = "data", .path = "/volume1/data", .status = VEXA_SHARE_STATUS_ENCRYPTED},
         .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "not stored", .share = {.name = "gone", .path = "/volume1/gone"}, .code = VEXA_ERR_SHARE_NOT_FOUND},
        {.name = "invalid",
         .share = {.name = "data", .path = "/volume1/data", .status = VEXA_SHARE_STATUS_WIN_SHARE},
         .code = VLIBC_ERR_BAD_ARGUMENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.code, Update(c.share));
    }
    EXPECT_TRUE(Runs().empty());
    EXPECT_EQ(0, StoredStatus("data"));
    EXPECT_EQ("[global]\n\tworkgroup=WORKGROUP\n", Appliance::ReadFile(kSmbConf));
}

TEST_F(UpdateTest, AStoredPathThatDiffersFromTheNewOneIsRefused)
{
    // A record stored with another spelling of its folder keeps it.
    StoreShares({{.name = "music", .path = "/volume1/Music"}});
    Appliance::MakeDirs("/volume1/music");
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, Update({.name = "music", .path = "/volume1/music"}));
    EXPECT_TRUE(Runs().empty());
}

TEST_F(UpdateTest, EncryptionOffIsRefused)
{
    StoreShares({{.name = "secret", .path = "/volume1/secret", .status = VEXA_SHARE_STATUS_ENCRYPTED}});
    Appliance::MakeDirs("/volume1/secret");
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, Update({.name = "secret", .path = "/volume1/secret"}));
    EXPECT_EQ(VEXA_SHARE_STATUS_ENCRYPTED, StoredStatus("secret"));
}

TEST_F(UpdateTest, TheFileIndexIsTurnedOnOnlyWithRoom)
{
    // A small volume of its own: the room is what statfs reports.
    ASSERT_EQ(0, mount("tmpfs", "/volume1", "tmpfs", 0, "size=10m"));
    Appliance::MakeDirs("/volume1/data");
    Appliance::WriteFile("/volume1/fill", std::string(4096, 'f'));
    EXPECT_EQ(VLIBC_ERR_WRITE,
              Update({.name = "data", .path = "/volume1/data", .status = VEXA_SHARE_STATUS_FILEINDEX}));
    EXPECT_EQ(0, StoredStatus("data"));
    EXPECT_TRUE(Runs().empty());

    ASSERT_EQ(0, unlink("/volume1/fill"));
    Appliance::InstallScript("/usr/vexa/bin/sqlite3", "exec /usr/bin/sqlite3 \"$@\"\n");
    Appliance::WriteFile("/usr/vexa/etc.defaults/fileindex.sql", "CREATE TABLE file (path TEXT);\n");
    sharetest::FileIndexDaemon daemon;
    ASSERT_TRUE(daemon.Ok());
    ASSERT_EQ(0, Update({.name = "data", .path = "/volume1/data", .status = VEXA_SHARE_STATUS_FILEINDEX}));
    EXPECT_EQ(VEXA_SHARE_STATUS_FILEINDEX, StoredStatus("data"));
    EXPECT_TRUE(Appliance::Exists("/volume1/@eaDir/data/VEXA@.fileindexdb"));
    EXPECT_EQ("R:\n", Appliance::ReadFile("/volume1/@eaDir/data/VEXA@file_index_queue"));
    ASSERT_EQ(1u, daemon.Requests().size());
    // Off again: the daemon is told and the index goes.
    ASSERT_EQ(0, Update({.name = "data", .path = "/volume1/data", .status = 0}));
    EXPECT_FALSE(Appliance::Exists("/volume1/@eaDir/data/VEXA@.fileindexdb"));
    EXPECT_EQ(2u, daemon.Requests().size());
    umount("/volume1");
}

TEST_F(UpdateTest, PermissionChangesAreToldToThePlugins)
{
    ASSERT_EQ(0, Update({.name = "data", .path = "/volume1/data", .read = "bob"}));
    const auto runs = Runs();
    ASSERT_EQ(2u, runs.size());
    EXPECT_NE(std::string::npos, runs[0].find("PERMISSION_CHANGE=1")) << runs[0];
}

TEST_F(UpdateTest, AnAutomaticUnlockChangeSynchronisesTheRealTimeTask)
{
    Defaults("support_s2s=\"yes\"\n");
    InstallS2s();
    StoreShares({{.name = "secret", .path = "/volume1/secret", .status = VEXA_SHARE_STATUS_ENCRYPTED}});
    Appliance::MakeDirs("/volume1/secret");
    ASSERT_EQ(0, Update({.name = "secret",
                         .path = "/volume1/secret",
                         .status = VEXA_SHARE_STATUS_ENCRYPTED | VEXA_SHARE_STATUS_AUTODECRYPT}))
        << std::hex << VLIBCErrorCodeGet();
    const auto calls = app.Calls(kS2sTools[2]);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(std::vector<std::string>{"secret"}, calls[0].args);
    EXPECT_TRUE(app.Calls(kS2sTools[0]).empty());
}

TEST_F(UpdateTest, AFailingWatchListToolFailsTheUpdate)
{
    Defaults("support_s2s=\"yes\"\n");
    InstallS2s(1);
    StoreShares({{.name = "secret", .path = "/volume1/secret", .status = VEXA_SHARE_STATUS_ENCRYPTED}});
    Appliance::MakeDirs("/volume1/secret");
    EXPECT_NE(0, Update({.name = "secret",
                         .path = "/volume1/secret",
                         .status = VEXA_SHARE_STATUS_ENCRYPTED | VEXA_SHARE_STATUS_AUTODECRYPT}));
    EXPECT_TRUE(app.Logged("Sync AutoMount-changed share error. shareName:[secret]  ret:[1]"));
    // The record and smb.conf are in place; the plug-ins hear of the failure.
    const auto runs = Runs();
    ASSERT_EQ(2u, runs.size());
    EXPECT_EQ(0u, runs[1].find("--post RESULT=-1 SHARE_NAME=secret SHARE_STATUS=decrypt")) << runs[1];
}

TEST_F(UpdateTest, HomeAndAdminOnlySwitches)
{
    Appliance::WriteFile("/etc/vexainfo.conf", "");
    ASSERT_EQ(0, VEXARecycleStatusSet("HOME", 1));
    char value[16];
    ASSERT_GT(VLIBCFileGetKeyValue("/etc/vexainfo.conf", "enable_homeshare_recyclebin", value, sizeof(value), 0), 0);
    EXPECT_STREQ("yes", value);
    ASSERT_EQ(0, VEXARecycleStatusSet("home", 0));
    ASSERT_GT(VLIBCFileGetKeyValue("/etc/vexainfo.conf", "enable_homeshare_recyclebin", value, sizeof(value), 0), 0);
    EXPECT_STREQ("no", value);
    EXPECT_EQ(0, VEXARecycleAdminOnlyStatusSet("Home", 1));
    EXPECT_TRUE(Runs().empty());

    ASSERT_EQ(0, VEXARecycleStatusSet("data", 1));
    ASSERT_EQ(0, VEXARecycleAdminOnlyStatusSet("data", 1));
    EXPECT_EQ(VEXA_SHARE_STATUS_RECYCLE | VEXA_SHARE_STATUS_RECYCLE_ADMIN_ONLY, StoredStatus("data"));
    EXPECT_EQ("yes", SmbValue("data", "recycle bin admin only"));
    // Any value but 1 turns a switch off.
    ASSERT_EQ(0, VEXARecycleStatusSet("data", 2));
    EXPECT_EQ(VEXA_SHARE_STATUS_RECYCLE_ADMIN_ONLY, StoredStatus("data"));

    EXPECT_EQ(-1, VEXARecycleStatusSet(nullptr, 1));
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != szShare)=[0]"));
    EXPECT_EQ(-1, VEXARecycleStatusSet("gone", 1));
}

// Two programs that update shares at once: each one's changes reach the
// rights map, which both rewrite whole, and none is put back by the other's
// rewrite of what it read before. Each process turns the recycle bin on
// for its own half of the shares, whose sections stand among many others
// (a large map takes long to rewrite, beside a short smb.conf).
TEST_F(UpdateTest, TwoProcessesUpdatingSharesAtOnceLoseNoRightsMapChange)
{
    const char kMap[] = "/usr/vexa/etc/share_right.map";
    constexpr int kShares = 100;
    unlink("/usr/libexec/share_set/hook");
    std::vector<Rec> recs;
    std::string map;
    for (int i = 0; i < 10000; ++i) {
        map += "[other" + std::to_string(i) + "]\n\tpath=/volumeUSB1/usbshare1/o" + std::to_string(i) +
               "\n\tdisplay name=other" + std::to_string(i) + "\n";
    }
    for (int i = 0; i < kShares; ++i) {
        const std::string name = "usbshare" + std::to_string(i + 10);
        Appliance::MakeDirs("/volume1/" + name);
        recs.push_back({.name = name, .path = "/volume1/" + name, .status = 0});
        map += "[" + name + "]\n\tpath=/volume1/" + name + "\n\tenable recycle bin=no\n";
    }
    StoreShares(recs);
    Appliance::WriteFile(kMap, map);

    pid_t children[2];
    for (int half = 0; half < 2; ++half) {
        children[half] = fork();
        ASSERT_LE(0, children[half]);
        if (children[half] == 0) {
            // A pause between two updates, as between two requests of a
            // person: a process updating back to back would hold lock_smb
            // nearly all the time, and on a loaded machine the other one's
            // wait for it would run out (5 s) before it found it free.
            int failed = 0;
            for (int i = half; i < kShares; i += 2) {
                failed += VEXARecycleStatusSet(recs[static_cast<size_t>(i)].name.c_str(), 1) != 0;
                usleep(10000);
            }
            _exit(failed);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    std::vector<std::string> lost;
    for (const Rec &r : recs) {
        char value[16] = "";
        if (VLIBCFileGetSectionValue(kMap, r.name.c_str(), "enable recycle bin", value, sizeof(value)) != 0 ||
            std::string(value) != "yes") {
            lost.push_back(r.name);
        }
        EXPECT_EQ("yes", SmbValue(r.name.c_str(), "enable recycle bin")) << r.name;
    }
    EXPECT_TRUE(lost.empty()) << lost.size() << " lost, the first " << lost.front();
    // The other sections are there as they were.
    char value[64] = "";
    ASSERT_EQ(0, VLIBCFileGetSectionValue(kMap, "other9999", "path", value, sizeof(value)));
    EXPECT_STREQ("/volumeUSB1/usbshare1/o9999", value);
}

} // namespace

// After the update the rights map holds the section of a share it takes (a
// name of the USB kind may be on a device that comes and goes, any share of
// a platform with expansion units) as smb.conf now has it, and nothing of a
// share it leaves out. (A platform found to have expansion units stays so
// for the process.)
TEST_F(UpdateTest, TheRightsMapFollowsTheStoredShare)
{
    const char kMap[] = "/usr/vexa/etc/share_right.map";
    struct Case {
        const char *name;
        bool mapped;
    } cases[] = {
        {.name = "data", .mapped = VEXAEBoxIsSupported() == 1},
        {.name = "usbshare1", .mapped = true},
    };
    Appliance::MakeDirs("/volume1/usbshare1");
    StoreShares({{.name = "usbshare1", .path = "/volume1/usbshare1", .status = 0}});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = std::string("/volume1/") + c.name;
        unlink(kMap);
        ASSERT_EQ(0, VEXARecycleStatusSet(c.name, 1)) << std::hex << VLIBCErrorCodeGet();
        ASSERT_EQ(c.mapped, Appliance::Exists(kMap));
        if (c.mapped) {
            char value[256];
            ASSERT_EQ(0, VLIBCFileGetSectionValue(kMap, c.name, "enable recycle bin", value, sizeof(value)));
            EXPECT_STREQ("yes", value);
            ASSERT_EQ(0, VLIBCFileGetSectionValue(kMap, c.name, "path", value, sizeof(value)));
            EXPECT_EQ(path, value);
        }
    }
}
