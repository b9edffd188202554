// The demonstration of a normal update: builds a simulated x86 appliance
// with an installed release and a sample patch, runs the real updater from
// the patch folder as the appliance's web interface would, shows what it
// did, then runs the configuration update of each boot event as the next
// start of the appliance does, and ends with a summary.
//
// What each row of a configuration update changed cannot be read from the
// updater's run: it walks a whole table in one process. So the rows are
// also run one at a time through the runner, on a twin of the appliance
// built from the same files, with the tree read before and after each row;
// each of the updater's own runs is then compared with its twin pass (the
// same rows, the same results, the same files).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "config_rows.h"
#include "flash_fixtures.h"
#include "older_release.h"
#include "updt/config_update.h"
#include "vexasim.h"
#include "x86_appliance.h"

namespace {

using vexasim::Appliance;
using vexasim::TreePicture;
using Files = std::map<std::string, std::string>;

constexpr const char *kUpdater = "/usr/vexa/bin/updater";
constexpr const char *kVersionFile = "/etc.defaults/VERSION";

// The boot events, each started by the boot scripts as a run of its own.
const char *const kBootEvents[] = {"before_network_start", "before_space_assemble", "before_scemd_start",
                                   "before_service_start"};

void Heading(const std::string &text)
{
    std::printf("\n=== %s ===\n", text.c_str());
}

void PrintLines(const std::vector<std::string> &lines)
{
    for (const std::string &line : lines) {
        std::printf("%s\n", line.c_str());
    }
}

std::string Size(std::size_t bytes)
{
    char text[32];
    if (bytes >= 10 * 1024) {
        std::snprintf(text, sizeof(text), "%zu KB", bytes / 1024);
    } else {
        std::snprintf(text, sizeof(text), "%zu B", bytes);
    }
    return text;
}

// One line per file: what happened to it between the two pictures.
void PrintChanges(const Files &before, const Files &after, const std::string &where, bool showUnchanged = true)
{
    std::set<std::string> names;
    for (const auto &[name, bytes] : before) {
        names.insert(name);
    }
    for (const auto &[name, bytes] : after) {
        names.insert(name);
    }
    for (const std::string &name : names) {
        const auto b = before.find(name);
        const auto a = after.find(name);
        const char *what = b == before.end()        ? "new"
                           : a == after.end()       ? "gone"
                           : b->second != a->second ? "replaced"
                                                    : "unchanged";
        if (!showUnchanged && a != after.end() && b != before.end() && b->second == a->second) {
            continue;
        }
        std::printf("  %-9s %s%s  %s\n", what, where.c_str(), name.c_str(),
                    a != after.end() ? Size(a->second.size()).c_str() : "");
    }
}

std::string FirstLine(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}

// What the final progress record tells the program that watches it.
std::string Explain(const std::string &record)
{
    char stage = 0;
    int value = 0;
    if (std::sscanf(record.c_str(), "%c:%d:", &stage, &value) != 2) {
        return "unreadable";
    }
    const std::map<char, std::string> stages = {
        {'A', "analysis"}, {'P', "boot images"}, {'C', "payload and configuration"}, {'R', "result"}};
    const std::string name = stages.count(stage) ? stages.at(stage) : "?";
    if (value < 0) {
        return "stage " + std::string(1, stage) + " (" + name + ") failed with code " + std::to_string(-value);
    }
    return "stage " + std::string(1, stage) + " (" + name + ") at " + std::to_string(value) +
           (stage == 'R' ? ": the update is complete" : "");
}

// The value of a key="value" line of a settings file, "?" when absent.
std::string KeyValue(const std::string &file, const std::string &key)
{
    const std::string text = "\n" + Appliance::ReadFile(file);
    const std::size_t at = text.find("\n" + key + "=\"");
    if (at == std::string::npos) {
        return "?";
    }
    const std::size_t start = at + key.size() + 3;
    return text.substr(start, text.find('"', start) - start);
}

// "6.2.4 build 2000" from the keys of a VERSION file.
std::string Release(const std::string &versionFile)
{
    return KeyValue(versionFile, "majorversion") + "." + KeyValue(versionFile, "minorversion") + "." +
           KeyValue(versionFile, "buildphase") + " build " + KeyValue(versionFile, "buildnumber");
}

using Kinds = std::map<std::string, vexasim::FileChange::Kind>;

// One configuration update, as the twin ran it row by row: its rows and
// what it created, changed or removed in all.
struct Pass {
    std::vector<vexasim::RowRun> rows;
    Kinds changed;
};

struct TwinPasses {
    Pass update;                          // the normal update's: table B, event "all"
    std::map<std::string, Pass> bootRuns; // each boot event's: table B, then table A
};

// What a run's own stages write beside its configuration update: the
// update log, the patch folder, the staged payload and the saved images.
bool WrittenByTheRunItself(const std::string &path)
{
    const std::string patchDir = std::string(vexasim::kSamplePatchDir) + "/";
    for (const std::string &prefix :
         {patchDir, std::string("/volume1/VexaUpgrade"), std::string("/volume1/vexab@ckup")}) {
        if (path.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return path == "/var/log/vexaupdate.log";
}

// What a run created, changed or removed in the configuration, beside what
// its own stages write.
Kinds ConfigurationChanges(TreePicture before, TreePicture after)
{
    for (TreePicture *picture : {&before, &after}) {
        std::erase_if(*picture, [](const auto &entry) { return WrittenByTheRunItself(entry.first); });
    }
    return vexasim::ChangeKinds(before, after);
}

Pass RunPass(Appliance &twin, uint32_t build, int event, std::initializer_list<const CONFIG_UPDATE_STEP *> tables)
{
    Pass pass;
    const TreePicture before = vexasim::ConfigurationPicture();
    for (const CONFIG_UPDATE_STEP *table : tables) {
        const std::vector<vexasim::RowRun> rows = vexasim::RunRowByRow(twin, build, event, table);
        pass.rows.insert(pass.rows.end(), rows.begin(), rows.end());
    }
    pass.changed = ConfigurationChanges(before, vexasim::ConfigurationPicture());
    return pass;
}

TwinPasses RunOnTwin(const vexasim::X86Release &installed)
{
    TwinPasses passes;
    Appliance twin;
    vexasim::WriteInstalledX86System(twin, installed);
    vexasim::WriteOlderRelease();
    CONFIG_UPDATE_INFO info{};
    if (ConfigUpdateGetOrigInfo(kVersionFile, "all", &info) != 0) {
        throw std::runtime_error(std::string("the twin's installed release cannot be read from ") + kVersionFile);
    }
    const uint32_t build = static_cast<uint32_t>(info.build);
    passes.update = RunPass(twin, build, CONFIG_UPDATE_EVENT_ALL, {gConfigUpdateVersionSteps});
    for (const char *event : kBootEvents) {
        ConfigUpdateGetOrigInfo(kVersionFile, event, &info);
        passes.bootRuns[event] = RunPass(twin, build, info.event, {gConfigUpdateVersionSteps, gConfigUpdateBootSteps});
    }
    return passes;
}

// The twin's passes as bytes, for the pipe from the child that runs them:
// each text as its length, a blank and its bytes, in a fixed order.
class Packed {
public:
    Packed() = default;
    explicit Packed(std::string bytes) : bytes_(std::move(bytes)) {}
    const std::string &Bytes() const { return bytes_; }

    void Put(const std::string &text) { bytes_ += std::to_string(text.size()) + " " + text; }
    void Put(std::size_t number) { Put(std::to_string(number)); }
    void Put(const std::vector<std::string> &texts)
    {
        Put(texts.size());
        for (const std::string &text : texts) {
            Put(text);
        }
    }
    std::string Text()
    {
        const std::size_t blank = bytes_.find(' ', at_);
        if (blank == std::string::npos) {
            throw std::runtime_error("the twin's passes end early");
        }
        const std::size_t size = std::stoul(bytes_.substr(at_, blank - at_));
        at_ = blank + 1 + size;
        return bytes_.substr(blank + 1, size);
    }
    std::size_t Number() { return std::stoul(Text()); }
    std::vector<std::string> Texts()
    {
        std::vector<std::string> texts(Number());
        for (std::string &text : texts) {
            text = Text();
        }
        return texts;
    }

    void Put(const Pass &pass)
    {
        Put(pass.rows.size());
        for (const vexasim::RowRun &row : pass.rows) {
            Put(std::size_t{row.build});
            Put(row.step);
            Put(std::size_t{row.failed});
            Put(row.changes.size());
            for (const vexasim::FileChange &change : row.changes) {
                Put(static_cast<std::size_t>(change.kind));
                Put(change.path);
                Put(change.summary);
                Put(change.diff);
            }
            Put(row.lines);
        }
        Put(pass.changed.size());
        for (const auto &[path, kind] : pass.changed) {
            Put(path);
            Put(static_cast<std::size_t>(kind));
        }
    }
    Pass TakePass()
    {
        Pass pass;
        pass.rows.resize(Number());
        for (vexasim::RowRun &row : pass.rows) {
            row.build = static_cast<uint32_t>(Number());
            row.step = Text();
            row.failed = Number() != 0;
            row.changes.resize(Number());
            for (vexasim::FileChange &change : row.changes) {
                change.kind = static_cast<vexasim::FileChange::Kind>(Number());
                change.path = Text();
                change.summary = Text();
                change.diff = Texts();
            }
            row.lines = Texts();
        }
        for (std::size_t n = Number(); n > 0; --n) {
            const std::string path = Text();
            pass.changed[path] = static_cast<vexasim::FileChange::Kind>(Number());
        }
        return pass;
    }

private:
    std::string bytes_;
    std::size_t at_ = 0;
};

// The twin runs in a child process while this one runs the updater.
class TwinRun {
public:
    explicit TwinRun(const vexasim::X86Release &installed)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0 || (pid_ = fork()) < 0) {
            throw std::runtime_error("the twin cannot be started");
        }
        if (pid_ == 0) {
            close(fds[0]);
            int status = 0;
            try {
                const TwinPasses passes = RunOnTwin(installed);
                Packed packed;
                packed.Put(passes.update);
                for (const char *event : kBootEvents) {
                    packed.Put(passes.bootRuns.at(event));
                }
                const std::string &bytes = packed.Bytes();
                for (std::size_t done = 0; done < bytes.size();) {
                    const ssize_t n = write(fds[1], bytes.data() + done, bytes.size() - done);
                    if (n <= 0) {
                        _exit(1);
                    }
                    done += static_cast<std::size_t>(n);
                }
            } catch (const std::exception &e) {
                std::fprintf(stderr, "the row-by-row run failed: %s\n", e.what());
                status = 1;
            }
            _exit(status);
        }
        close(fds[1]);
        fd_ = fds[0];
    }
    ~TwinRun()
    {
        if (fd_ >= 0) {
            close(fd_);
        }
        if (pid_ > 0) {
            waitpid(pid_, nullptr, 0);
        }
    }
    TwinRun(const TwinRun &) = delete;
    TwinRun &operator=(const TwinRun &) = delete;

    // The passes, once the child has given them all.
    TwinPasses Passes()
    {
        std::string bytes;
        char buf[65536];
        for (ssize_t n; (n = read(fd_, buf, sizeof(buf))) != 0;) {
            if (n < 0 && errno != EINTR) {
                break;
            }
            bytes.append(buf, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            throw std::runtime_error("the row-by-row run on the twin failed");
        }
        Packed packed(std::move(bytes));
        TwinPasses passes;
        passes.update = packed.TakePass();
        for (const char *event : kBootEvents) {
            passes.bootRuns[event] = packed.TakePass();
        }
        return passes;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

// Where the updater's own run and its twin pass differ: in the rows the log
// tells (the announced builds and the failures), or in the configuration
// files each created, changed or removed (their bytes may differ: some
// steps write the time or a random name). Empty when they agree.
std::vector<std::string> Disagreements(const Pass &twin, const std::vector<vexasim::LogLine> &log, const Kinds &real)
{
    std::vector<std::string> found;
    std::vector<std::string> messages;
    for (const vexasim::LogLine &line : log) {
        messages.push_back(line.message);
    }
    std::vector<std::pair<int, bool>> logged, expected;
    for (const vexasim::ConfigUpdateRow &row : vexasim::ConfigUpdateRows(messages)) {
        logged.emplace_back(row.build, row.failed);
    }
    for (const vexasim::RowRun &row : twin.rows) {
        if (row.build != 0 || row.failed) {
            expected.emplace_back(static_cast<int>(row.build), row.failed);
        }
    }
    if (logged != expected) {
        found.push_back("the rows its log tells are not the rows of the row-by-row run");
    }
    for (const auto &[changes, other, who] : {std::tuple{&real, &twin.changed, "the updater's run"},
                                              std::tuple{&twin.changed, &real, "the row-by-row run"}}) {
        for (const auto &[path, kind] : *changes) {
            const auto it = other->find(path);
            if (it == other->end() || it->second != kind) {
                found.push_back(std::string("only ") + who + " " + vexasim::ChangeKindName(kind) + " " + path);
            }
        }
    }
    return found;
}

void PrintAgreement(const std::vector<std::string> &disagreements)
{
    if (disagreements.empty()) {
        std::printf("  (the updater's own run made the same rows with the same results and left the same "
                    "configuration files)\n");
        return;
    }
    for (const std::string &line : disagreements) {
        std::printf("  DISAGREES: %s\n", line.c_str());
    }
}

// The configuration files a run changed, as "created /x", "changed /y".
std::vector<std::string> ChangedFiles(const Kinds &changes)
{
    std::vector<std::string> paths;
    for (const auto &[path, kind] : changes) {
        if (path.back() != '/') {
            paths.push_back(std::string(vexasim::ChangeKindName(kind)) + " " + path);
        }
    }
    return paths;
}

std::string Joined(const std::vector<std::string> &items)
{
    std::string text;
    for (const std::string &item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return text.empty() ? "none" : text;
}

void PrintListed(const std::string &head, const std::vector<std::string> &items)
{
    std::printf("  %s (%zu):\n", head.c_str(), items.size());
    for (const std::string &item : items) {
        std::printf("      %s\n", item.c_str());
    }
}

} // namespace

int main()
{
    // The steps that the twin runs in its own process tell time by the
    // appliance's zone, as the updater does there.
    unsetenv("TZ");

    // An old release, whose configuration the update brings to the new
    // layout after staging the payload.
    vexasim::X86Release installed;
    installed.build = vexasim::kOlderReleaseBuild;
    const vexasim::SamplePatchSpec patch;
    // Started first, so that it runs while the updater does.
    TwinRun twinRun(installed);

    Appliance app;
    vexasim::BootPartition part(app);
    if (!part.Ok()) {
        std::printf("This machine gives no loop device for the boot partition: %s\n", part.Why().c_str());
        return 1;
    }
    vexasim::WriteInstalledX86System(app, installed);
    vexasim::WriteOlderRelease();
    vexasim::WriteBootPartition(part.DevPath(), {{"zImage", "kernel of build 25426\n"},
                                                 {"rd.bin", "ramdisk of build 25426\n"},
                                                 {"vendor", "vendor data of build 25426\n"}});
    vexasim::WriteSamplePatch(app, vexasim::kSamplePatchDir, patch);
    // The updater the boot scripts start for each boot event.
    Appliance::InstallUpdater(kUpdater);
    // The installed root partition of the system-migration copy is a folder
    // of the simulated appliance: mounting it is left out.
    app.InstallFake("/bin/mount");
    app.InstallFake("/bin/umount");

    const Files bootBefore = vexasim::ReadBootPartition(part.DevPath());
    const Files volumeBefore = vexasim::ReadTree("/volume1");
    const TreePicture configBefore = vexasim::ConfigurationPicture();
    const std::string zone = KeyValue("/etc/vexainfo.conf", "timezone");
    const std::string releaseBefore = Release(kVersionFile);
    const std::string releasePatch = Release(std::string(vexasim::kSamplePatchDir) + "/VERSION");

    std::printf("A simulated x86 appliance: installed release %s (model %s), boot partition %s\n"
                "(ext2 on a loop device), data volume /volume1, time zone %s as its settings name it.\n"
                "The sample patch for release %s is unpacked in %s.\n",
                releaseBefore.c_str(), installed.unique.c_str(), part.DevPath().c_str(), zone.c_str(),
                releasePatch.c_str(), vexasim::kSamplePatchDir);
    Heading(std::string("running ") + vexasim::kSamplePatchDir + "/updater (a normal update)");
    const vexasim::RunResult run = app.Run({std::string(vexasim::kSamplePatchDir) + "/updater"});
    std::printf("exit status %d%s\n", run.status, run.status == 0 ? " (success)" : " (FAILED)");
    const std::vector<vexasim::LogLine> updateLog = app.LogLines();
    const Kinds updateChanges = ConfigurationChanges(configBefore, vexasim::ConfigurationPicture());

    Heading("the update log /var/log/vexaupdate.log");
    std::fputs(Appliance::ReadFile("/var/log/vexaupdate.log").c_str(), stdout);

    Heading("the final progress record /tmp/update.progress");
    const std::string record = FirstLine(Appliance::ReadFile("/tmp/update.progress"));
    std::printf("\"%s\"  -> %s\n", record.c_str(), Explain(record).c_str());

    Heading("the boot partition " + part.DevPath());
    const Files bootAfter = vexasim::ReadBootPartition(part.DevPath());
    PrintChanges(bootBefore, bootAfter, "");
    std::printf("  its checksum.vexa now reads:\n");
    if (bootAfter.count("checksum.vexa")) {
        std::string list = bootAfter.at("checksum.vexa");
        for (std::size_t at = 0; (at = list.find('\n', at)) != std::string::npos && at + 1 < list.size();) {
            list.insert(at + 1, "    ");
            at += 5;
        }
        std::printf("    %s", list.c_str());
    }

    Heading("the data volume /volume1");
    std::printf("  (staged for the next boot, the saved boot images, and what left the patch folder)\n");
    const Files volumeAfter = vexasim::ReadTree("/volume1");
    PrintChanges(volumeBefore, volumeAfter, "/volume1/", false);

    Heading("the system-migration copy on the installed root (/tmpRoot/.vexa/patch)");
    const Files migrationCopy = vexasim::ReadTree("/tmpRoot/.vexa/patch");
    PrintChanges({}, migrationCopy, "/tmpRoot/.vexa/patch/");

    Heading("the updater's own lines in the system log, up to its configuration update");
    for (const vexasim::LogLine &line : updateLog) {
        std::printf("  %s\n", line.message.c_str());
        if (line.message.find("Original info before upgrade") != std::string::npos) {
            break;
        }
    }

    Heading("the configuration update of build " + std::to_string(installed.build) +
            "'s files, row by row (table B, event \"all\")");
    std::printf("  (each row run alone through the runner on a twin of this appliance, its tree read before and "
                "after it)\n");
    TwinPasses twin;
    try {
        twin = twinRun.Passes();
    } catch (const std::exception &e) {
        std::printf("  %s\n", e.what());
        return 1;
    }
    PrintLines(vexasim::RowReport(twin.update.rows));
    std::vector<std::string> failures;
    const auto compare = [&failures](const std::string &runName, const std::vector<std::string> &disagreements) {
        PrintAgreement(disagreements);
        for (const std::string &line : disagreements) {
            failures.push_back(runName + " and its row-by-row run: " + line);
        }
    };
    compare("the normal update", Disagreements(twin.update, updateLog, updateChanges));

    // The next start: the boot scripts run the configuration update of
    // each boot event with the VERSION file of the release the appliance
    // comes from, which the update left in place (the new one is in the
    // staged archive).
    std::map<std::string, int> bootStatus;
    std::vector<std::string> bootChanges;
    TreePicture configNow = vexasim::ConfigurationPicture();
    for (const char *event : kBootEvents) {
        app.ClearLog();
        const vexasim::RunResult boot = app.Run({kUpdater, "-c", event, "-p", kVersionFile});
        TreePicture configThen = vexasim::ConfigurationPicture();
        const Kinds changes = ConfigurationChanges(configNow, configThen);
        bootStatus[event] = boot.status;
        Heading(std::string("the next boot: ") + kUpdater + " -c " + event + " -p " + kVersionFile);
        std::printf("  exit status %d%s; %s still names %s, the release the appliance comes from\n", boot.status,
                    boot.status == 0 ? " (success)" : " (FAILED)", kVersionFile, releaseBefore.c_str());
        const std::vector<std::string> lines = vexasim::RowReport(twin.bootRuns.at(event).rows);
        if (lines.empty()) {
            std::printf("  no row is registered for this event\n");
        }
        PrintLines(lines);
        compare(std::string("updater -c ") + event, Disagreements(twin.bootRuns.at(event), app.LogLines(), changes));
        for (const std::string &change : ChangedFiles(changes)) {
            bootChanges.push_back(change + " (" + event + ")");
        }
        configNow = std::move(configThen);
    }

    Heading("summary");
    std::printf("  release: %s installed; the patch brings %s: its boot images are in place, its system is left\n"
                "      for the next boot in /volume1/VexaUpgrade.tar\n",
                releaseBefore.c_str(), releasePatch.c_str());
    std::vector<std::string> replaced;
    for (const auto &[name, bytes] : bootAfter) {
        if (bootBefore.count(name) && bootBefore.at(name) != bytes) {
            replaced.push_back(name);
        }
    }
    std::printf("  boot images replaced on %s: %s (the old ones saved in /volume1/vexab@ckup)\n",
                part.DevPath().c_str(), Joined(replaced).c_str());
    std::vector<std::string> staged;
    for (const auto &[name, bytes] : volumeAfter) {
        if (!volumeBefore.count(name) && name.rfind("upd@te/", 0) != 0 && name.rfind("vexab@ckup/", 0) != 0) {
            staged.push_back("/volume1/" + name + " (" + Size(bytes.size()) + ")");
        }
    }
    for (const auto &[name, bytes] : migrationCopy) {
        staged.push_back("/tmpRoot/.vexa/patch/" + name + " (" + Size(bytes.size()) + ")");
    }
    PrintListed("staged for the next boot, with the system-migration copy", staged);
    PrintListed("configuration files the update changed", ChangedFiles(updateChanges));
    PrintListed("configuration files the boot runs changed", bootChanges);
    if (run.status != 0) {
        failures.push_back("the normal update ended with " + std::to_string(run.status));
    }
    for (const vexasim::RowRun &row : twin.update.rows) {
        if (row.failed) {
            failures.push_back("the normal update's row " + std::to_string(row.build) + " " + row.step);
        }
    }
    for (const char *event : kBootEvents) {
        if (bootStatus[event] != 0) {
            failures.push_back(std::string("updater -c ") + event + " ended with " + std::to_string(bootStatus[event]));
        }
        for (const vexasim::RowRun &row : twin.bootRuns.at(event).rows) {
            if (row.failed) {
                failures.push_back(std::string("updater -c ") + event + ": row " + std::to_string(row.build) + " " +
                                   row.step);
            }
        }
    }
    PrintListed("failures", failures);
    return failures.empty() ? 0 : 1;
}
