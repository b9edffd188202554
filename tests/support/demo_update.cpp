// The demonstration of a normal update: builds a simulated x86 appliance
// with an installed release and a sample patch, runs the real updater from
// the patch folder as the appliance's web interface would, and shows what
// it did.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "flash_fixtures.h"
#include "older_release.h"
#include "vexasim.h"
#include "x86_appliance.h"

namespace {

using vexasim::Appliance;
using Files = std::map<std::string, std::string>;

void Heading(const std::string &text)
{
    std::printf("\n=== %s ===\n", text.c_str());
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

} // namespace

int main()
{
    Appliance app;
    vexasim::BootPartition part(app);
    if (!part.Ok()) {
        std::printf("This machine gives no loop device for the boot partition: %s\n", part.Why().c_str());
        return 1;
    }

    // An old release, whose configuration the update brings to the new
    // layout after staging the payload.
    vexasim::X86Release installed;
    installed.build = vexasim::kOlderReleaseBuild;
    const vexasim::SamplePatchSpec patch;
    vexasim::WriteInstalledX86System(app, installed);
    vexasim::WriteOlderRelease();
    vexasim::WriteBootPartition(part.DevPath(), {{"zImage", "kernel of build 25426\n"},
                                                 {"rd.bin", "ramdisk of build 25426\n"},
                                                 {"vendor", "vendor data of build 25426\n"}});
    vexasim::WriteSamplePatch(app, vexasim::kSamplePatchDir, patch);
    // The installed root partition of the system-migration copy is a folder
    // of the simulated appliance: mounting it is left out.
    app.InstallFake("/bin/mount");
    app.InstallFake("/bin/umount");

    const Files bootBefore = vexasim::ReadBootPartition(part.DevPath());
    const Files volumeBefore = vexasim::ReadTree("/volume1");

    std::printf("A simulated x86 appliance: installed release %d.%d.%d build %d (model %s), boot partition %s\n"
                "(ext2 on a loop device), data volume /volume1. The sample patch for build %d is unpacked in %s.\n",
                installed.major, installed.minor, installed.phase, installed.build, installed.unique.c_str(),
                part.DevPath().c_str(), patch.release.build, vexasim::kSamplePatchDir);
    Heading(std::string("running ") + vexasim::kSamplePatchDir + "/updater");
    const vexasim::RunResult run = app.Run({std::string(vexasim::kSamplePatchDir) + "/updater"});
    std::printf("exit status %d%s\n", run.status, run.status == 0 ? " (success)" : "");

    Heading("the update log /var/log/vexaupdate.log");
    std::fputs(Appliance::ReadFile("/var/log/vexaupdate.log").c_str(), stdout);

    Heading("the final progress record /tmp/update.progress");
    const std::string record = FirstLine(Appliance::ReadFile("/tmp/update.progress"));
    std::printf("\"%s\"  -> %s\n", record.c_str(), Explain(record).c_str());

    Heading("the boot partition " + part.DevPath());
    PrintChanges(bootBefore, vexasim::ReadBootPartition(part.DevPath()), "");
    std::printf("  its checksum.vexa now reads:\n");
    const Files bootAfter = vexasim::ReadBootPartition(part.DevPath());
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
    PrintChanges(volumeBefore, vexasim::ReadTree("/volume1"), "/volume1/", false);

    Heading("the system-migration copy on the installed root (/tmpRoot/.vexa/patch)");
    PrintChanges({}, vexasim::ReadTree("/tmpRoot/.vexa/patch"), "/tmpRoot/.vexa/patch/");

    Heading("the configuration update of build " + std::to_string(installed.build) + "'s files, row by row");
    std::vector<std::string> messages;
    for (const vexasim::LogLine &line : app.LogLines()) {
        messages.push_back(line.message);
    }
    int failed = 0;
    const std::vector<vexasim::ConfigUpdateRow> rows = vexasim::ConfigUpdateRows(messages);
    for (const vexasim::ConfigUpdateRow &row : rows) {
        failed += row.failed;
        std::printf("  build %d: %s\n", row.build,
                    row.failed          ? "FAILED"
                    : row.lines.empty() ? "converted (or nothing to convert), no message"
                                        : "converted");
        for (const std::string &line : row.lines) {
            std::printf("      %s\n", line.c_str());
        }
    }
    std::printf("  %zu rows run, %d failed\n", rows.size(), failed);

    Heading("the updater's own lines in the system log");
    for (const vexasim::LogLine &line : app.LogLines()) {
        std::printf("  %s\n", line.message.c_str());
    }
    return run.status == 0 ? 0 : 1;
}
