// The demonstration that the README's first command runs: the program as a
// newcomer starts it, and what its output promises (each configuration row
// with its build, step, result and changes; the boot runs of the next
// start; a summary at the end).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "vlibc/tool.h"

#ifndef VEXASIM_DEMO_UPDATE_PATH
#error "VEXASIM_DEMO_UPDATE_PATH must name the built demonstration"
#endif

namespace {

struct Output {
    int status = -1;
    std::vector<std::string> lines;
};

// Runs the demonstration once for the process: it takes a while.
const Output &Demo()
{
    static const Output output = [] {
        vlibc::ToolRun how;
        how.capture = true;
        how.captureStderr = true;
        how.timeoutSec = 500;
        // The sanitizers' settings reach the program as they reach the
        // test; nothing else of this process's environment does.
        how.env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
        for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char *value = std::getenv(name)) {
                how.env.push_back(std::string(name) + "=" + value);
            }
        }
        vlibc::ToolResult result;
        Output out;
        out.status = vlibc::RunTool({VEXASIM_DEMO_UPDATE_PATH}, how, &result);
        for (std::size_t at = 0; at < result.output.size();) {
            const std::size_t end = std::min(result.output.find('\n', at), result.output.size());
            out.lines.push_back(result.output.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }();
    return output;
}

// The lines of the section under the heading that contains `heading`, up to
// the next heading.
std::vector<std::string> Section(const std::string &heading)
{
    std::vector<std::string> lines;
    bool in = false;
    for (const std::string &line : Demo().lines) {
        if (line.rfind("=== ", 0) == 0) {
            in = line.find(heading) != std::string::npos;
            continue;
        }
        if (in) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The index of the first line from `from` on that contains the text, or -1.
int Find(const std::vector<std::string> &lines, const std::string &text, int from = 0)
{
    for (int i = from; i < static_cast<int>(lines.size()); ++i) {
        if (lines[i].find(text) != std::string::npos) {
            return i;
        }
    }
    return -1;
}

std::string Shown(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines) {
        text += line + "\n";
    }
    return text;
}

// Each row that changes a file names it under its build and step; the rows
// that changed nothing are named in one group, not row by row.
void ExpectRowsNameWhatTheyChanged()
{
    const std::vector<std::string> rows = Section("row by row");
    struct Case {
        const char *row;    // the row's first line
        const char *change; // a line below it, before the next row
    };
    const Case cases[] = {
        {.row = "build 0 UpdateUnlinkManUtil: converted", .change = "removed  /usr/vexa/etc/manutil.conf"},
        {.row = "build 0 UpdateCrondConf: converted", .change = "-0 3 * * * root /usr/bin/vacuumdb -a"},
        {.row = "build 3187 UpdateBackupSchedToTask: converted", .change = "created  /usr/vexa/etc/scheduled_tasks"},
        {.row = "build 4344 UpdateShareDBFromSmbConf: converted",
         .change = "created  /usr/vexa/etc/vexashare.db  (a record database of 1 record)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        const int at = Find(rows, c.row);
        ASSERT_NE(-1, at) << Shown(rows);
        int next = Find(rows, "  build ", at + 1);
        next = next < 0 ? static_cast<int>(rows.size()) : next;
        const int change = Find(rows, c.change, at + 1);
        EXPECT_TRUE(change > at && change < next) << Shown(rows);
    }
    const int group = Find(rows, "rows converted and changed nothing");
    ASSERT_NE(-1, group) << Shown(rows);
    EXPECT_NE(-1, Find(rows, "2170 UpdateSslInterCert", group));
    EXPECT_EQ(-1, Find(rows, "build 2170"));
    EXPECT_NE(-1, Find(rows, "the updater's own run made the same rows with the same results"));
}

// Each boot event's run on the updated appliance, with its exit status and
// its rows.
void ExpectTheNextBoot()
{
    for (const char *event :
         {"before_network_start", "before_space_assemble", "before_scemd_start", "before_service_start"}) {
        SCOPED_TRACE(event);
        const std::vector<std::string> run = Section(std::string("-c ") + event + " -p /etc.defaults/VERSION");
        ASSERT_FALSE(run.empty());
        EXPECT_EQ(0u, run[0].find("  exit status 0 (success)")) << Shown(run);
        EXPECT_NE(-1, Find(run, "the updater's own run made the same rows")) << Shown(run);
    }
    // The package list is emptied at the first start after the update, not
    // by the update.
    const std::vector<std::string> network = Section("-c before_network_start");
    const int row = Find(network, "build 0 MigrateTruncateDpkgStatus: converted");
    ASSERT_NE(-1, row) << Shown(network);
    EXPECT_EQ(row + 1, Find(network, "changed  /var/lib/dpkg/status")) << Shown(network);
}

void ExpectTheSummary()
{
    const std::vector<std::string> summary = Section("summary");
    for (const char *text :
         {"6.2.4 build 2000 installed; the patch brings 6.2.4 build 25556",
          "boot images replaced on /dev/vexaboot2: checksum.vexa, rd.bin, vendor, zImage", "/volume1/VexaUpgrade.tar",
          "/tmpRoot/.vexa/patch/zImage", "changed /etc/crontab", "removed /usr/vexa/etc/manutil.conf",
          "changed /var/lib/dpkg/status (before_network_start)", "failures (0):"}) {
        EXPECT_NE(-1, Find(summary, text)) << text << "\n" << Shown(summary);
    }
}

// The appliance starts in the zone its settings name, so that the update
// log tells one clock: a run of seconds does not span hours.
void ExpectTheUpdateLogInOneZone()
{
    const std::vector<std::string> log = Section("the update log");
    const int start = Find(log, "Start of the update...");
    const int end = Find(log, "Congratulation!!");
    ASSERT_TRUE(start >= 0 && end > start) << Shown(log);
    // "2026/12/16 15:43:50\t...": the hour is the number after the blank.
    const auto hour = [](const std::string &line) { return std::atoi(line.c_str() + line.find(' ') + 1); };
    EXPECT_LE((hour(log[end]) - hour(log[start]) + 24) % 24, 1) << Shown(log);
}

// One test, so that the program runs once: ctest starts each test of the
// program in a process of its own.
TEST(DemoUpdate, ShowsEachRowTheNextBootAndASummary)
{
    const Output &out = Demo();
    ASSERT_EQ(0, out.status) << Shown(out.lines);
    // The summary is the last section; the updater's runs agree with the
    // row-by-row runs.
    int last = -1;
    for (int i = 0; i < static_cast<int>(out.lines.size()); ++i) {
        if (out.lines[i].rfind("=== ", 0) == 0) {
            last = i;
        }
    }
    ASSERT_NE(-1, last);
    EXPECT_EQ("=== summary ===", out.lines[last]);
    EXPECT_EQ(-1, Find(out.lines, "DISAGREES")) << Shown(out.lines);

    ExpectRowsNameWhatTheyChanged();
    ExpectTheNextBoot();
    ExpectTheSummary();
    ExpectTheUpdateLogInOneZone();
}

} // namespace
