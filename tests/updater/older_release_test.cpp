// An appliance upgraded from an old release: the configuration update of
// the normal update (the version table with the event "all"), then the
// next boot's configuration update for every boot event with the same
// recorded build, as the appliance runs them.
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "crash_states.h"
#include "kill_point.h"
#include "older_release.h"
#include "tests/migration/local_zone.h"
#include "updt/config_update.h"
#include "updt/updater.h"
#include "vexa/share.h"
#include "vlibc/bdb.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Appliance;
using Tree = std::vector<std::pair<std::string, std::string>>;

// The versioned rows' results, in the order they ran, read from the log.
std::vector<vexasim::ConfigUpdateRow> RowResults(const std::vector<vexasim::LogLine> &log)
{
    std::vector<std::string> messages;
    for (const vexasim::LogLine &line : log) {
        messages.push_back(line.message);
    }
    return vexasim::ConfigUpdateRows(messages);
}

// The builds of the version table's rows that a run from the build walks.
std::vector<int> RowsFrom(int build)
{
    std::vector<int> builds;
    for (const CONFIG_UPDATE_STEP *row = gConfigUpdateVersionSteps; row->step; ++row) {
        if (row->build != 0 && static_cast<int>(row->build) >= build) {
            builds.push_back(static_cast<int>(row->build));
        }
    }
    return builds;
}

// The files that differ between two pictures, with their state in each.
std::map<std::string, std::pair<std::string, std::string>> Differences(const Tree &before, const Tree &after)
{
    std::map<std::string, std::pair<std::string, std::string>> diff;
    std::map<std::string, std::string> b(before.begin(), before.end()), a(after.begin(), after.end());
    for (const auto &[path, text] : b) {
        const auto it = a.find(path);
        if (it == a.end()) {
            diff[path] = {text, "<none>"};
        } else if (it->second != text) {
            diff[path] = {text, it->second};
        }
    }
    for (const auto &[path, text] : a) {
        if (!b.count(path)) {
            diff[path] = {"<none>", text};
        }
    }
    return diff;
}

// The ids of the tasks in the scheduler's task file, in file order.
std::vector<std::string> StoredTaskIds()
{
    std::vector<std::string> ids;
    const std::string text = "\n" + Appliance::ReadFile("/usr/vexa/etc/scheduled_tasks");
    for (size_t at = text.find("\n["); at != std::string::npos; at = text.find("\n[", at + 1)) {
        ids.push_back(text.substr(at + 2, text.find(']', at) - at - 2));
    }
    return ids;
}

class OlderReleaseTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::InstallUpdater("/usr/vexa/bin/updater");
        vexasim::WriteOlderRelease();
    }
    // The time-zone step makes the process tell time by the appliance's zone.
    migration_test::LocalZone zone_{nullptr};
};

// The old release applied the zone its settings name: a program of the
// appliance tells the time of that zone from its start, before any step
// applies the zone again.
TEST_F(OlderReleaseTest, TheApplianceStartsInTheZoneItsSettingsName)
{
    EXPECT_NE(std::string::npos, Appliance::ReadFile("/etc/vexainfo.conf").find("timezone=\"Dubai\"\n"));
    const vexasim::RunResult r = app.Run({"/bin/date", "+%z"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("+0400\n", r.out);
}

// The steps that this build does not carry yet: their rows fail, and with
// them both passes. This list must be empty once every step is built; it
// is the one expectation here that waits for them.
const std::vector<std::string> kStillPlaceholders = {};

TEST_F(OlderReleaseTest, NormalUpdateThenEveryBootEventWithTheSameBuild)
{
    const std::vector<std::string> expectedPlaceholders(kStillPlaceholders);
    const int expectedRun = expectedPlaceholders.empty() ? 0 : -1;
    const int expectedExit = expectedPlaceholders.empty() ? 0 : UPDT_EXIT_STATUS_FAILURE;

    const Tree before = vexasim::ConfigurationTree();
    // The normal update: the version table with the event "all" and the
    // installed build, as the updater walks it after staging the payload.
    CONFIG_UPDATE_INFO info{};
    ASSERT_EQ(0, ConfigUpdateGetOrigInfo("/etc.defaults/VERSION", "all", &info));
    ASSERT_EQ(vexasim::kOlderReleaseBuild, info.build);
    EXPECT_EQ(expectedRun,
              ConfigUpdateRunSteps(static_cast<uint32_t>(info.build), info.event, gConfigUpdateVersionSteps));
    const std::vector<vexasim::ConfigUpdateRow> first = RowResults(app.LogLines());
    std::vector<int> ran;
    std::vector<std::string> placeholders;
    for (const vexasim::ConfigUpdateRow &row : first) {
        ran.push_back(row.build);
        if (!row.placeholder.empty()) {
            placeholders.push_back(row.placeholder);
        }
        // A row fails only as a step not built; every other step's result
        // is in its own lines.
        EXPECT_EQ(!row.placeholder.empty(), row.failed) << "build " << row.build << ":\n"
                                                        << testing::PrintToString(row.lines);
    }
    EXPECT_EQ(RowsFrom(vexasim::kOlderReleaseBuild), ran);
    EXPECT_EQ(expectedPlaceholders, placeholders);
    EXPECT_TRUE(app.Logged("UpdateUnlinkManUtil, err: 0"));
    EXPECT_TRUE(app.Logged("UpdateUnlinkOldPHPConf, err: 0"));
    const Tree afterUpdate = vexasim::ConfigurationTree();
    // The update did convert the old release's areas, so that the second
    // pass meets converted data.
    const auto converted = Differences(before, afterUpdate);
    for (const char *path : {"/etc/crontab", "/usr/vexa/etc/smb.conf", "/usr/vexa/etc/vexashare.db",
                             "/usr/vexa/etc/vexabackup.conf", "/etc/vexalocalbkp.conf", "/etc/sysconfig/network",
                             "/etc/php/conf.d/user-settings.ini", "/usr/vexa/etc/php.ini", "/etc/passwd"}) {
        EXPECT_TRUE(converted.count(path)) << path;
    }
    EXPECT_EQ(std::string::npos, Appliance::ReadFile("/etc/crontab").find("vacuumdb"));
    // The backup job of the crontab became task 1 of the task scheduler:
    // its old line is gone, the scheduler's own line runs it, and the
    // converted backup task carries its id.
    EXPECT_EQ(std::string::npos, Appliance::ReadFile("/etc/crontab").find("vexalocalbkp"));
    EXPECT_NE(std::string::npos, Appliance::ReadFile("/etc/crontab").find("\troot\t/tmp/vexaschedtask --run id=1\n"));
    EXPECT_EQ(std::vector<std::string>{"1"}, StoredTaskIds());
    EXPECT_NE(std::string::npos, Appliance::ReadFile("/usr/vexa/etc/scheduled_tasks").find("\nname=Daily0\n"));
    EXPECT_NE(std::string::npos, Appliance::ReadFile("/usr/vexa/etc/vexabackup.conf").find("\nsched_id=1\n"));
    EXPECT_EQ(std::string::npos, Appliance::ReadFile("/usr/vexa/etc/smb.conf").find("max protocol"));

    // The next boot: each event with the same recorded build.
    for (const char *event :
         {"before_space_assemble", "before_network_start", "before_scemd_start", "before_service_start"}) {
        SCOPED_TRACE(event);
        app.ClearLog();
        const vexasim::RunResult r = app.Run({"/usr/vexa/bin/updater", "-c", event, "-p", "/etc.defaults/VERSION"});
        std::vector<std::string> again;
        for (const vexasim::ConfigUpdateRow &row : RowResults(app.LogLines())) {
            if (!row.placeholder.empty()) {
                again.push_back(row.placeholder);
            }
            EXPECT_EQ(!row.placeholder.empty(), row.failed) << "build " << row.build << ":\n"
                                                            << testing::PrintToString(row.lines);
        }
        if (std::string(event) == "before_service_start") {
            EXPECT_EQ(expectedPlaceholders, again);
            EXPECT_EQ(expectedExit, r.status);
        } else {
            EXPECT_TRUE(again.empty());
            EXPECT_EQ(0, r.status) << r.out << r.err;
        }
    }

    // The boots made no second task of the backup job.
    EXPECT_EQ(std::vector<std::string>{"1"}, StoredTaskIds());

    // What the second pass may change, and why.
    const std::map<std::string, std::string> mayDiffer = {
        {"/var/lib/dpkg/status", "emptied by the boot step of before_network_start: a normal update walks only "
                                 "the version table, so the first boot is the first to empty it"},
        {"/var/log/vexaupdate.log", "every run with -c opens the update log with its start line"},
    };
    const auto diff = Differences(afterUpdate, vexasim::ConfigurationTree());
    for (const auto &[path, states] : diff) {
        EXPECT_TRUE(mayDiffer.count(path)) << path << "\n--- after the update:\n"
                                           << states.first << "\n--- after the boot:\n"
                                           << states.second;
    }
}

// The entries of a folder whose names match the pattern.
std::vector<std::string> EntriesLike(const char *dir, const std::regex &pattern)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir)) {
        while (const dirent *e = readdir(d)) {
            if (std::regex_match(e->d_name, pattern)) {
                names.emplace_back(e->d_name);
            }
        }
        closedir(d);
    }
    return names;
}

TEST_F(OlderReleaseTest, ARebuildStoppedAfterItMadeItsScratchFolderLeavesNoneAfterTheNextRun)
{
    const std::regex scratch(R"(\.vexashare\.[A-Za-z0-9]{6})");
    // A section the rebuild reads (and logs) once its scratch folder is made.
    Appliance::WriteFile("/usr/vexa/etc/smb.conf",
                         Appliance::ReadFile("/usr/vexa/etc/smb.conf") + "[broken]\n\tno pair on this line\n");
    const std::vector<std::string> argv = {"/usr/vexa/bin/updater", "-c", "before_service_start", "-p",
                                           "/etc.defaults/VERSION"};
    const vexasim::RunResult first = vexasim::RunKilledAt(app, argv, "log:Failed to set section data. section[broken]");
    ASSERT_TRUE(first.signaled) << "exit " << first.status << "\n" << first.err;
    ASSERT_EQ(1u, EntriesLike("/usr/vexa/etc", scratch).size()) << "the stopped run left its scratch folder";
    // A rewrite's temporary file is not the rebuild's: it keeps its name.
    Appliance::WriteFile("/usr/vexa/etc/smb.conf.Ab12Cd", "left by a rewrite\n");

    const vexasim::RunResult second = app.Run(argv);
    EXPECT_EQ(0, second.status) << second.out << second.err;
    EXPECT_TRUE(EntriesLike("/usr/vexa/etc", scratch).empty());
    EXPECT_EQ("left by a rewrite\n", Appliance::ReadFile("/usr/vexa/etc/smb.conf.Ab12Cd"));
    char path[64] = "";
    EXPECT_EQ(0, VEXASharePathGetByName("public", path, sizeof(path)));
    EXPECT_STREQ("/volume1/public", path);
}

// ---- the configuration update on a full disk -------------------------------

using Files = std::map<std::string, std::string>;

constexpr const char *kAbsent = "<absent>";
constexpr const char *kUpdateLog = "/var/log/vexaupdate.log";
const std::vector<std::string> kConfigUpdate = {"/usr/vexa/bin/updater", "-c", "all", "-p", "/etc.defaults/VERSION"};

// A file as the comparison sees it: a record database by its records (the
// record library leaves unused bytes of its pages as its memory held them),
// the update log without its times.
std::string Canonical(const std::string &path, const std::string &bytes)
{
    static const std::string kBtreeMagic("\x62\x31\x05\x00", 4);
    if (bytes.compare(0, 4, kBtreeMagic) == 0) {
        std::string records = "<records>\n";
        VLIBC_BDB *db = VLIBCBdbOpen(path.c_str(), O_RDONLY, 0);
        void *key = nullptr;
        void *value = nullptr;
        size_t cbKey = 0;
        size_t cbValue = 0;
        while (db && VLIBCBdbCursorGet(db, 0, &key, &cbKey, &value, &cbValue) == 0) {
            records += std::string(static_cast<char *>(key), cbKey) + " = " +
                       std::string(static_cast<char *>(value), cbValue) + "\n";
        }
        VLIBCBdbDataFree(key);
        VLIBCBdbDataFree(value);
        VLIBCBdbClose(db);
        return records;
    }
    if (path == kUpdateLog) {
        static const std::regex kTime(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)");
        return std::regex_replace(bytes, kTime, "<time>");
    }
    return bytes;
}

Files Picture()
{
    Files files;
    for (const auto &[path, bytes] : vexasim::ConfigurationTree()) {
        files[path] = Canonical(path, bytes);
    }
    return files;
}

std::string StateOf(const Files &files, const std::string &path)
{
    const auto it = files.find(path);
    return it == files.end() ? kAbsent : it->second;
}

// The paths that either picture holds.
std::set<std::string> PathsOf(const Files &one, const Files &other)
{
    std::set<std::string> paths;
    for (const Files *files : {&one, &other}) {
        for (const auto &entry : *files) {
            paths.insert(entry.first);
        }
    }
    return paths;
}

// Every file as an uncut run left them, but the update log.
void ExpectTheFilesOfTheUncutRun(const Files &converted)
{
    const Files finished = Picture();
    for (const std::string &path : PathsOf(converted, finished)) {
        if (path != kUpdateLog) {
            EXPECT_EQ(StateOf(converted, path), StateOf(finished, path)) << path;
        }
    }
}

// The configuration folders and /tmp, copied into a store and back.
class Store {
public:
    explicit Store(const Appliance &app) : app_(app)
    {
        Appliance::MakeDirs(kStore);
        EXPECT_EQ(0, mount("tmpfs", kStore, "tmpfs", 0, "size=64m")) << strerror(errno);
    }
    ~Store() { umount(kStore); }
    void Save() const
    {
        int n = 0;
        for (const std::string &root : Roots()) {
            const std::string copy = std::string(kStore) + "/" + std::to_string(n++);
            Appliance::MakeDirs(copy);
            EXPECT_EQ(0, app_.Run({"/bin/cp", "-a", root + "/.", copy}).status) << root;
        }
    }
    void Restore() const
    {
        int n = 0;
        for (const std::string &root : Roots()) {
            std::error_code ec;
            for (const auto &entry : std::filesystem::directory_iterator(root, ec)) {
                std::filesystem::remove_all(entry.path(), ec);
            }
            const std::string copy = std::string(kStore) + "/" + std::to_string(n++);
            EXPECT_EQ(0, app_.Run({"/bin/cp", "-a", copy + "/.", root}).status) << root;
        }
    }

private:
    static constexpr const char *kStore = "/.vexasim/store";
    static std::vector<std::string> Roots()
    {
        std::vector<std::string> roots;
        for (const std::string &root : vexasim::ConfigurationRoots()) {
            std::error_code ec;
            if (std::filesystem::is_directory(root, ec) && !std::filesystem::is_symlink(root, ec)) {
                roots.push_back(root);
            }
        }
        roots.emplace_back("/tmp");
        return roots;
    }
    const Appliance &app_;
};

class FullDiskTest : public OlderReleaseTest {
protected:
    void SetUp() override
    {
        // Accounts of the appliance alone, none of this machine's: the steps
        // that add system accounts meet no name in their way.
        Appliance::WriteFile("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\n");
        Appliance::WriteFile("/etc/group", "root:x:0:\n");
        Appliance::WriteFile("/etc/shadow", "root:*:16000:0:99999:7:::\n", 0600);
        OlderReleaseTest::SetUp();
        // /tmp is a file system of its own on the appliance: only the
        // configuration runs out of room.
        const std::string saved = "/.vexasim/tmp-before";
        Appliance::MakeDirs(saved);
        ASSERT_EQ(0, app.Run({"/bin/cp", "-a", "/tmp/.", saved}).status);
        ASSERT_EQ(0, mount("tmpfs", "/tmp", "tmpfs", 0, "size=64m,mode=1777")) << strerror(errno);
        ASSERT_EQ(0, app.Run({"/bin/cp", "-a", saved + "/.", "/tmp"}).status);
    }
    // The root file system, a tmpfs that holds the configuration folders,
    // gets room for `spare` more bytes and no more; then it is filled to the
    // last page.
    static void FillRoot(size_t spare)
    {
        struct statfs fs = {};
        ASSERT_EQ(0, statfs("/", &fs));
        const size_t used = static_cast<size_t>(fs.f_blocks - fs.f_bfree) * static_cast<size_t>(fs.f_bsize);
        const std::string size = "size=" + std::to_string(used + spare);
        ASSERT_EQ(0, mount(nullptr, "/", nullptr, MS_REMOUNT, size.c_str())) << strerror(errno);
        const vlibc::UniqueFd fd(open(kFiller, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
        ASSERT_TRUE(fd);
        const std::string block(65536, 'f');
        for (const size_t n : {block.size(), size_t{4096}, size_t{1}}) {
            while (write(fd.get(), block.data(), n) == static_cast<ssize_t>(n)) {
            }
        }
        ASSERT_EQ(ENOSPC, errno);
    }
    static constexpr const char *kFiller = "/.vexasim/filler";
};

TEST_F(FullDiskTest, AFullDiskKeepsEveryFileWholeAndTheNextRunWithRoomFinishesTheUpdate)
{
    Store store(app);
    store.Save();
    const Files before = Picture();

    // Every state a run with room leaves a file in, step by step, as the
    // update walks the version table and then the boot table (each row run
    // alone here, as the runner runs it)...
    std::vector<Files> roomStates;
    CONFIG_UPDATE_INFO info{};
    ASSERT_EQ(0, ConfigUpdateGetOrigInfo("/etc.defaults/VERSION", "all", &info));
    for (const CONFIG_UPDATE_STEP *table : {gConfigUpdateVersionSteps, gConfigUpdateBootSteps}) {
        for (const CONFIG_UPDATE_STEP *row = table; row->step; ++row) {
            const CONFIG_UPDATE_STEP one[] = {*row, {0, nullptr, 0}};
            ConfigUpdateRunSteps(static_cast<uint32_t>(info.build), info.event, one);
            roomStates.push_back(Picture());
        }
    }
    // ... and the files of the whole program run with room.
    store.Restore();
    const vexasim::RunResult withRoom = app.Run(kConfigUpdate);
    ASSERT_EQ(0, withRoom.status) << withRoom.out << withRoom.err;
    const Files converted = Picture();
    roomStates.push_back(converted);
    // Even with room no step leaves an empty file where there was none (the
    // package status is emptied by the boot step on purpose).
    for (const auto &[path, bytes] : converted) {
        if (bytes.empty() && path.back() != '/' && !StateOf(before, path).empty()) {
            EXPECT_EQ("/var/lib/dpkg/status", path) << "left empty";
        }
    }

    store.Restore();
    ASSERT_EQ(before, Picture());
    FillRoot(4 << 20);
    app.ClearLog();
    const vexasim::RunResult full = app.Run(kConfigUpdate);
    EXPECT_EQ(UPDT_EXIT_STATUS_FAILURE, full.status) << "the failure is reported";
    EXPECT_TRUE(app.Logged("No space left on device"));
    const Files afterFull = Picture();

    // File by file: its old bytes, or bytes a run with room gives it;
    // nothing cut, emptied or left half-written, no temporary file.
    for (const std::string &path : PathsOf(before, afterFull)) {
        const std::string now = StateOf(afterFull, path);
        const std::string old = StateOf(before, path);
        bool fits = now == old;
        for (const Files &state : roomStates) {
            fits = fits || now == StateOf(state, path);
        }
        EXPECT_TRUE(fits) << path << "\n--- before:\n"
                          << old << "\n--- with room:\n"
                          << StateOf(converted, path) << "\n--- on the full disk:\n"
                          << now;
    }

    // With room again, the next run ends where a run with room ends.
    ASSERT_EQ(0, unlink(kFiller));
    const vexasim::RunResult again = app.Run(kConfigUpdate);
    EXPECT_EQ(0, again.status) << again.out << again.err;
    const Files finished = Picture();
    for (const std::string &path : PathsOf(converted, finished)) {
        // Each run appends its start line to the update log.
        if (path == kUpdateLog) {
            continue;
        }
        EXPECT_EQ(StateOf(converted, path), StateOf(finished, path)) << path;
    }
    // Each run that had room for it wrote its start line whole.
    static const std::regex kLogLines("(<time>\tStart of the update\\.\\.\\.\n)+");
    EXPECT_TRUE(std::regex_match(StateOf(finished, kUpdateLog), kLogLines)) << StateOf(finished, kUpdateLog);
}

// ---- the configuration update cut by a power failure ----------------------

class PowerCutTest : public FullDiskTest {
protected:
    // The old web server's folder, which the certificate leaves.
    static constexpr const char *kOldServerDir = "/usr/vexa/apache";
    // The recorder's own entry in /etc, there while a run is recorded.
    static constexpr const char *kRecorderList = "/etc/ld.so.preload";
    static constexpr const char *kBackupConf = "/usr/vexa/etc/vexabackup.conf";
    static constexpr const char *kOldLocalBackup = "/etc/vexalocalbkp.conf";

    void SetUp() override
    {
        FullDiskTest::SetUp();
        WriteOldCertificate();
    }
    // The intermediate certificate the old web server kept.
    static void WriteOldCertificate()
    {
        Appliance::WriteFile(std::string(kOldServerDir) + "/conf/server-ca.crt",
                             "-----BEGIN CERTIFICATE-----\nolder\n");
    }

    // Why a state is not one the appliance recovers from: a configuration
    // file cut, or lost (there before the update and after it, not in the
    // state).
    static std::string Judge(const vexasim::CrashState &state, const std::set<std::string> &paths, const Files &before,
                             const Files &after)
    {
        std::string why;
        for (const std::string &path : paths) {
            // Folders are judged by the files in them; links are never
            // written by the update.
            struct stat st;
            if (path.back() == '/' || (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))) {
                continue;
            }
            if (!state.Has(path)) {
                if (StateOf(before, path) != kAbsent && StateOf(after, path) != kAbsent) {
                    why += path + " is lost\n";
                }
                continue;
            }
            const vexasim::CrashState::Entry &e = state.entries.at(path);
            // Two files are changed in place, as their steps prescribe: the
            // locale lines are appended to the profile (only the line being
            // appended may be cut), and the package status is emptied at
            // every boot (a cut one is emptied again).
            const std::string old = StateOf(before, path), now = StateOf(after, path);
            if (e.torn && path != "/etc/profile" && path != "/var/lib/dpkg/status") {
                why += path + " is cut\n";
            } else if (!e.torn && !e.folder && state.File(path)->empty() && old != kAbsent && !old.empty() &&
                       now != kAbsent && !now.empty()) {
                why += path + " is empty\n";
            }
        }
        return why;
    }

    // The configuration folders made to hold what the state holds (links,
    // which the update never writes, stay as they are).
    static void Restore(const vexasim::CrashState &state)
    {
        std::vector<std::string> roots = vexasim::ConfigurationRoots();
        roots.emplace_back(kOldServerDir);
        for (const std::string &root : roots) {
            std::error_code ec;
            if (!std::filesystem::is_directory(root, ec) || std::filesystem::is_symlink(root, ec)) {
                continue;
            }
            std::vector<std::string> folders;
            for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
                 it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
                const std::string path = it->path().string();
                if (it->is_symlink(ec) || path == kRecorderList) {
                    continue;
                }
                if (it->is_directory(ec)) {
                    folders.push_back(path);
                } else if (!state.Has(path) || state.entries.at(path).folder) {
                    std::filesystem::remove(path, ec);
                }
            }
            // The deepest first, so that a folder is empty when its turn comes.
            std::sort(folders.rbegin(), folders.rend());
            for (const std::string &folder : folders) {
                if (!state.Has(folder) || !state.entries.at(folder).folder) {
                    std::filesystem::remove(folder, ec); // only when empty
                }
            }
            for (auto it = state.entries.lower_bound(root + "/");
                 it != state.entries.end() && it->first.compare(0, root.size() + 1, root + "/") == 0; ++it) {
                if (it->first == kRecorderList) {
                    continue;
                }
                if (it->second.folder) {
                    Appliance::MakeDirs(it->first);
                } else {
                    Appliance::WriteFile(it->first, it->second.torn ? "" : *state.File(it->first));
                }
            }
        }
    }
};

// The configuration update of an older release, cut by a power failure at
// any point: every configuration file is whole, its old bytes or bytes a
// run gives it (none lost, emptied or cut), and the next run from there
// ends where an uncut run ends.
TEST_F(PowerCutTest, AtEveryPointEachFileIsWholeAndTheNextRunFinishesTheUpdate)
{
    Store store(app);
    store.Save();
    const Files before = Picture();

    vexasim::SyncRecording rec({{"/"}});
    const vexasim::RunResult run = app.Run(kConfigUpdate, "", 600, rec.RunEnv());
    rec.Stop();
    ASSERT_EQ(0, run.status) << run.out << run.err;
    const Files converted = Picture();
    const std::set<std::string> paths = PathsOf(before, converted);
    const auto judge = [&](const vexasim::CrashState &state) {
        std::string why = Judge(state, paths, before, converted);
        // The next boot runs the configuration update again from there.
        // /tmp, a memory file system, starts empty, but for the scheduler's
        // working copy of its tasks, which the boot makes from the stored
        // tasks before anything reads them.
        store.Restore();
        Restore(state);
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator("/tmp", ec)) {
            std::filesystem::remove_all(entry.path(), ec);
        }
        if (Appliance::Exists("/usr/vexa/etc/scheduled_tasks")) {
            Appliance::WriteFile("/tmp/scheduled_tasks", Appliance::ReadFile("/usr/vexa/etc/scheduled_tasks"));
        }
        // A backup conversion stopped before its configuration took its
        // place fails the next run once, which removes what it made; the
        // run after it converts.
        vexasim::RunResult again = app.Run(kConfigUpdate);
        if (again.status != 0) {
            again = app.Run(kConfigUpdate);
        }
        if (again.status != 0) {
            why += "the next two runs fail (" + std::to_string(again.status) + ")\n";
        }
        const Files finished = Picture();
        for (const std::string &path : PathsOf(converted, finished)) {
            if (path != kUpdateLog && path != kRecorderList && StateOf(converted, path) != StateOf(finished, path)) {
                why += "after the next run " + path + " holds:\n" + StateOf(finished, path) + "\n--- not:\n" +
                       StateOf(converted, path) + "\n";
            }
        }
        return why;
    };
    for (const std::string &failure : rec.Check(judge)) {
        ADD_FAILURE() << failure.substr(0, failure.find("\n  /"));
    }
}

// The configuration update stopped right after the new backup configuration
// took its place, before the old local backup file moved away: the next run
// moves it, points its scheduled tasks at the new tool again (the steps
// before the conversion pointed them at the old one, the file being in
// place) and ends where an uncut run ends.
TEST_F(PowerCutTest, AStopOnceTheBackupConfigurationIsInPlaceIsFinishedByTheNextRun)
{
    Store store(app);
    store.Save();
    ASSERT_EQ(0, app.Run(kConfigUpdate).status);
    const Files converted = Picture();
    store.Restore();
    WriteOldCertificate();

    const vexasim::RunResult first = vexasim::RunKilledAt(app, kConfigUpdate, std::string("renamed:") + kBackupConf);
    ASSERT_TRUE(first.signaled) << "exit " << first.status << "\n" << first.err;
    ASSERT_TRUE(Appliance::Exists(kBackupConf));
    ASSERT_TRUE(Appliance::Exists(kOldLocalBackup)) << "the stop came after the old file moved";

    const vexasim::RunResult again = app.Run(kConfigUpdate);
    EXPECT_EQ(0, again.status) << again.out << again.err;
    ExpectTheFilesOfTheUncutRun(converted);
}

// The configuration update stopped once the first, or both, of the two
// tests of the old SMART list are tasks, before the list goes: the next run
// makes no second task of either, removes the list and ends where an uncut
// run ends.
TEST_F(PowerCutTest, AStopOnceTheSmartTestsAreTasksMakesNoSecondTask)
{
    constexpr const char *kSmartList = "/usr/vexa/etc/smarttasks.info";
    constexpr const char *kStoredTasks = "/usr/vexa/etc/scheduled_tasks";
    // The disks the tests name are the appliance's own.
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", Appliance::ReadFile("/etc.defaults/vexainfo.conf") +
                                                            "usbportcfg=\"0x0\"\ninternalportcfg=\"0xff\"\n");
    Appliance::WriteFile(kSmartList, "sda\tquick\t7f\t2:00\nsdb\textend\t22\t3:15\n");
    Appliance::WriteFile("/etc/crontab", Appliance::ReadFile("/etc/crontab") +
                                             "0\t2\t*\t*\t*\troot\t/usr/vexa/bin/smartctl -t short /dev/sda\n"
                                             "15\t3\t*\t*\t1,5\troot\t/usr/vexa/bin/smartctl -t long /dev/sdb\n");
    const auto smartTasks = [] {
        const std::string text = Appliance::Exists(kStoredTasks) ? Appliance::ReadFile(kStoredTasks) : "";
        int n = 0;
        for (size_t at = text.find("app=VEXA.KVT.TaskScheduler.SMART\n"); at != std::string::npos;
             at = text.find("app=VEXA.KVT.TaskScheduler.SMART\n", at + 1)) {
            ++n;
        }
        return n;
    };
    Store store(app);
    store.Save();
    ASSERT_EQ(0, app.Run(kConfigUpdate).status);
    const Files converted = Picture();
    ASSERT_EQ(2, smartTasks());
    ASSERT_EQ(kAbsent, StateOf(converted, kSmartList));

    for (const int saved : {1, 2}) {
        SCOPED_TRACE(std::to_string(saved) + " saved");
        store.Restore();
        WriteOldCertificate();
        const vexasim::RunResult first =
            vexasim::RunKilledAt(app, kConfigUpdate, std::string("renamed:") + kStoredTasks, saved);
        ASSERT_TRUE(first.signaled) << "exit " << first.status << "\n" << first.err;
        ASSERT_EQ(saved, smartTasks());
        ASSERT_TRUE(Appliance::Exists(kSmartList));

        // The next boot: /tmp starts empty but for the scheduler's working
        // copy, made from the stored tasks.
        std::error_code ec;
        for (const auto &entry : std::filesystem::directory_iterator("/tmp", ec)) {
            std::filesystem::remove_all(entry.path(), ec);
        }
        Appliance::WriteFile("/tmp/scheduled_tasks", Appliance::ReadFile(kStoredTasks));
        const vexasim::RunResult again = app.Run(kConfigUpdate);
        EXPECT_EQ(0, again.status) << again.out << again.err;
        ExpectTheFilesOfTheUncutRun(converted);
    }
}

// The account script's own moves: each account file's new text, and each
// backup copy, is synced before mv gives it its name, so that no state ever
// names an account file whose lines were not yet written.
TEST_F(PowerCutTest, TheAccountScriptSyncsEachNewFileBeforeItsMove)
{
    vexasim::SyncRecording rec({{"/"}});
    const vexasim::RunResult run = app.Run(kConfigUpdate, "", 600, rec.RunEnv());
    rec.Stop();
    ASSERT_EQ(0, run.status) << run.out << run.err;
    const std::vector<vexasim::SyncEvent> events = rec.Events();
    int moves = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        const vexasim::SyncEvent &e = events[i];
        if (e.kind != 'R' || e.program != "mv" || e.fields.empty() || !e.fields[0].ends_with(".mod")) {
            continue;
        }
        ++moves;
        bool synced = false;
        for (size_t j = i; j-- > 0 && !synced;) {
            const vexasim::SyncEvent &before = events[j];
            if (before.fields.size() >= 2 && "/" + before.fields[1] == e.fields[0]) {
                synced = before.kind == 'F';
                if (before.kind == 'W' || before.kind == 'C') {
                    break; // written after its last sync
                }
            }
        }
        EXPECT_TRUE(synced) << e.Text();
    }
    // The three backups and at least the three account files.
    EXPECT_GE(moves, 6);
}

} // namespace
