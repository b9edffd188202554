// The configuration update row by row, as the demonstration shows it: what
// a row changed told from two pictures of the tree, each row of a table run
// alone through the runner, and the report of a list of rows.
#include <fcntl.h>

#include <string>
#include <vector>

#include "appliance_test.h"
#include "config_rows.h"
#include "updt/config_update.h"
#include "vexa/migration.h"
#include "vlibc/db185.h"

namespace {

using vexasim::Appliance;
using vexasim::FileChange;
using vexasim::TreePicture;

// The bytes of a record database holding one record per key.
std::string Database(const std::vector<std::string> &keys)
{
    const std::string path = "/tmp/rows-test.db";
    // O_TRUNC empties the file on each call, so one path can serve them all without records of an
    // earlier call showing up.
    DB *db = dbopen(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600, DB_BTREE, nullptr);
    EXPECT_NE(nullptr, db);
    // EXPECT records the failure but does not leave the function, so this return keeps the null
    // handle from being used. ASSERT would not compile here, as the function returns a value.
    if (!db) {
        return "";
    }
    for (const std::string &key : keys) {
        // DBT takes a pointer to non-const data, hence the casts. The length decides what is
        // stored: the value is the 5 bytes of "value", without a terminating NUL.
        DBT k{const_cast<char *>(key.data()), key.size()};
        DBT v{const_cast<char *>("value"), 5};
        // With flags 0 an existing key has its value replaced, so a repeated key still makes one
        // record.
        EXPECT_EQ(0, db->put(db, &k, &v, 0));
    }
    // Closing writes the cached pages out; read any earlier, the file could be incomplete.
    db->close(db);
    return Appliance::ReadFile(path);
}

// Both ends are included: 1 to 3 gives three lines, each with its line break. A from above to
// gives an empty string.
std::string Numbered(int from, int to)
{
    std::string text;
    for (int i = from; i <= to; ++i) {
        text += std::to_string(i) + "\n";
    }
    return text;
}

class ConfigRowsTest : public vexasim::ApplianceTest {};

// A picture maps each path to its content: a folder is a path ending in a slash, with empty
// content, and a link has "-> " and its target as content. Paths that are the same in both
// pictures give no entry. The others are expected in path order whatever their kind, so the
// created new.conf comes before the removed old.conf.
TEST_F(ConfigRowsTest, ChangesAreToldByKindWithShortDiffsAndRecordCounts)
{
    struct Case {
        const char *name;
        TreePicture before, after;
        std::vector<FileChange> expected;
    };
    const std::string oneRecord = Database({"public"});
    // The third key is expected to be counted apart, as "2 records (and 1 bookkeeping record)".
    const std::string twoAndHidden = Database({"public", "share1", "#VEXA@SYNC@TIME"});
    const Case cases[] = {
        {.name = "a line changed inside a file: one line of context around it",
         .before = {{"/etc/a.conf", "a\nb\nc\nd\ne\n"}},
         .after = {{"/etc/a.conf", "a\nb\nX\nd\ne\n"}},
         .expected = {{.kind = FileChange::Changed,
                       .path = "/etc/a.conf",
                       .summary = "5 lines, now 5 lines",
                       .diff = {"@@ -2,3 +2,3 @@", " b", "-c", "+X", " d"}}}},
        {.name = "changes far apart are two hunks",
         .before = {{"/etc/a.conf", Numbered(1, 10)}},
         .after = {{"/etc/a.conf", "1\ntwo\n3\n4\n5\n6\n7\n8\nnine\n10\n"}},
         .expected = {{.kind = FileChange::Changed,
                       .path = "/etc/a.conf",
                       .summary = "10 lines, now 10 lines",
                       .diff = {"@@ -1,3 +1,3 @@", " 1", "-2", "+two", " 3", "@@ -8,3 +8,3 @@", " 8", "-9", "+nine",
                                " 10"}}}},
        {.name = "changes two lines apart are one hunk",
         .before = {{"/etc/a.conf", Numbered(1, 6)}},
         .after = {{"/etc/a.conf", "1\ntwo\n3\n4\nfive\n6\n"}},
         .expected = {{.kind = FileChange::Changed,
                       .path = "/etc/a.conf",
                       .summary = "6 lines, now 6 lines",
                       .diff = {"@@ -1,6 +1,6 @@", " 1", "-2", "+two", " 3", " 4", "-5", "+five", " 6"}}}},
        {.name = "a line added at the end and one removed at the start",
         .before = {{"/etc/a.conf", "a\nb\n"}, {"/etc/b.conf", "a\nb\nc\n"}},
         .after = {{"/etc/a.conf", "a\nb\nc\n"}, {"/etc/b.conf", "b\nc\n"}},
         .expected = {{.kind = FileChange::Changed,
                       .path = "/etc/a.conf",
                       .summary = "2 lines, now 3 lines",
                       .diff = {"@@ -2 +2,2 @@", " b", "+c"}},
                      {.kind = FileChange::Changed,
                       .path = "/etc/b.conf",
                       .summary = "3 lines, now 2 lines",
                       .diff = {"@@ -1,2 +1 @@", "-a", " b"}}}},
        {.name = "a created text file is shown whole, a removed one by its size, a same one not at all",
         .before = {{"/etc/old.conf", "x\n"}, {"/etc/same.conf", "kept\n"}},
         .after = {{"/etc/new.conf", "x\ny\n"}, {"/etc/same.conf", "kept\n"}},
         .expected = {{.kind = FileChange::Created,
                       .path = "/etc/new.conf",
                       .summary = "2 lines",
                       .diff = {"@@ -0,0 +1,2 @@", "+x", "+y"}},
                      {.kind = FileChange::Removed, .path = "/etc/old.conf", .summary = "1 line"}}},
        {.name = "a long diff is cut, saying how much is left out",
         .before = {},
         .after = {{"/etc/long.conf", Numbered(1, 20)}},
         .expected = {{.kind = FileChange::Created,
                       .path = "/etc/long.conf",
                       .summary = "20 lines",
                       .diff = {"@@ -0,0 +1,20 @@", "+1", "+2", "+3", "+4", "+5", "+6", "+7", "+8", "+9", "+10", "+11",
                                "(9 more lines of the diff)"}}}},
        {.name = "only the line break at the end differs",
         .before = {{"/etc/a.conf", "a"}},
         .after = {{"/etc/a.conf", "a\n"}},
         .expected = {{.kind = FileChange::Changed,
                       .path = "/etc/a.conf",
                       .summary = "1 line, now 1 line",
                       .diff = {"(the same lines: only the line break at the end differs)"}}}},
        {.name = "a record database by its records, bookkeeping records apart",
         .before = {{"/usr/vexa/etc/vexashare.db", oneRecord}},
         .after = {{"/usr/vexa/etc/vexashare.db", twoAndHidden}},
         .expected = {{.kind = FileChange::Changed,
                       .path = "/usr/vexa/etc/vexashare.db",
                       .summary = "a record database of 1 record, now a record database of 2 records (and 1 "
                                  "bookkeeping record)"}}},
        {.name = "an empty file that becomes a database",
         .before = {{"/usr/vexa/etc/vexashare.db", ""}},
         .after = {{"/usr/vexa/etc/vexashare.db", oneRecord}},
         .expected = {{.kind = FileChange::Changed,
                       .path = "/usr/vexa/etc/vexashare.db",
                       .summary = "empty, now a record database of 1 record"}}},
        {.name = "other binary files by their size, folders and links as such",
         .before = {{"/etc/blob", std::string("\0\1\2", 3)}, {"/etc/zone", "-> /usr/share/zoneinfo/UTC"}},
         .after = {{"/etc/blob", std::string("\0\1\2\3", 4)},
                   {"/etc/php/", ""},
                   {"/etc/zone", "-> /usr/share/zoneinfo/Dubai"}},
         .expected = {{.kind = FileChange::Changed, .path = "/etc/blob", .summary = "3 bytes, now 4 bytes"},
                      {.kind = FileChange::Created, .path = "/etc/php/", .summary = "a folder"},
                      {.kind = FileChange::Changed,
                       .path = "/etc/zone",
                       .summary = "a link -> /usr/share/zoneinfo/UTC, now a link -> /usr/share/zoneinfo/Dubai"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FileChange> got = vexasim::DescribeChanges(c.before, c.after);
        // Ends the test on a wrong count, because the loop below uses one index for both lists.
        ASSERT_EQ(c.expected.size(), got.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(c.expected[i].kind, got[i].kind);
            EXPECT_EQ(c.expected[i].path, got[i].path);
            EXPECT_EQ(c.expected[i].summary, got[i].summary);
            // A case that names no diff expects an empty one: removed files, folders, links,
            // binary files and databases are told by their summary alone.
            EXPECT_EQ(c.expected[i].diff, got[i].diff);
        }
    }
}

// Steps of a table of this test's own, each leaving a mark the report
// must show.
int WritesSetting(void)
{
    Appliance::WriteFile("/usr/vexa/etc/rows.conf", "key=\"new\"\n");
    return 0;
}
// Fails without touching the tree, so its row must be marked as failed and yet list no path.
int Fails(void)
{
    return -1;
}
// Succeeds only while the file of WritesSetting exists, so its row has to come after that one in a
// table.
int RemovesSetting(void)
{
    return unlink("/usr/vexa/etc/rows.conf") == 0 ? 0 : -1;
}
// Also serves the StepName test as a function that has no name there.
int ChangesNothing(void)
{
    return 0;
}
// Rows the runner must pass over: the build is below the recorded one, or
// the event is another.
int MustNotRun(void)
{
    // This file would give the step away even if its row were missing from the result.
    Appliance::WriteFile("/usr/vexa/etc/never.conf", "ran\n");
    return 0;
}

TEST_F(ConfigRowsTest, EachRowIsRunAloneThroughTheRunnerWithWhatItChanged)
{
    Appliance::MakeDirs("/usr/vexa/etc");
    // With 2000 as the recorded build and the service event, four of the six steps are due. 1999
    // is below 2000, and 3100 belongs to another event. Rows of build 0 run whatever the recorded
    // build, at the start of the table and at its end alike. The null step ends the table.
    const CONFIG_UPDATE_STEP table[] = {
        {0, WritesSetting, CONFIG_UPDATE_EVENT_BEFORE_SERVICE_START},
        {1999, MustNotRun, CONFIG_UPDATE_EVENT_BEFORE_SERVICE_START},
        {3000, Fails, CONFIG_UPDATE_EVENT_BEFORE_SERVICE_START},
        {3100, MustNotRun, CONFIG_UPDATE_EVENT_BEFORE_NETWORK_START},
        {4000, RemovesSetting, CONFIG_UPDATE_EVENT_BEFORE_SERVICE_START},
        {0, ChangesNothing, CONFIG_UPDATE_EVENT_BEFORE_SERVICE_START},
        {0, nullptr, CONFIG_UPDATE_EVENT_ALL},
    };
    // Results come in table order, without an entry for a row passed over: index 1 is build 3000
    // and index 2 is build 4000, which still ran after 3000 had failed.
    const std::vector<vexasim::RowRun> rows =
        vexasim::RunRowByRow(app, 2000, CONFIG_UPDATE_EVENT_BEFORE_SERVICE_START, table);

    EXPECT_FALSE(Appliance::Exists("/usr/vexa/etc/never.conf"));
    ASSERT_EQ(4u, rows.size());
    EXPECT_EQ(0u, rows[0].build);
    EXPECT_FALSE(rows[0].failed);
    ASSERT_EQ(1u, rows[0].changes.size());
    EXPECT_EQ(FileChange::Created, rows[0].changes[0].kind);
    EXPECT_EQ("/usr/vexa/etc/rows.conf", rows[0].changes[0].path);

    EXPECT_EQ(3000u, rows[1].build);
    EXPECT_TRUE(rows[1].failed);
    EXPECT_TRUE(rows[1].changes.empty());
    // The runner's own lines of the row: its announcement and its verdict.
    for (const char *text : {"update config for version: 3000", "failed to exec 3000"}) {
        bool found = false;
        for (const std::string &line : rows[1].lines) {
            // Looks for a part of the line, so that text in front, such as a source position, does
            // not matter.
            found = found || line.find(text) != std::string::npos;
        }
        EXPECT_TRUE(found) << text << " in " << testing::PrintToString(rows[1].lines);
    }

    EXPECT_EQ(4000u, rows[2].build);
    ASSERT_EQ(1u, rows[2].changes.size());
    // Held against the tree as it was at the start, this row would show no change, because the
    // file was created by the first row. Each row is therefore compared with the tree just before
    // it.
    EXPECT_EQ(FileChange::Removed, rows[2].changes[0].kind);

    EXPECT_EQ(0u, rows[3].build);
    EXPECT_TRUE(rows[3].changes.empty());
    EXPECT_FALSE(rows[3].failed);
}

TEST_F(ConfigRowsTest, EveryStepOfBothTablesHasItsName)
{
    EXPECT_EQ("UpdateCrondConf", vexasim::StepName(UpdateCrondConf));
    EXPECT_EQ("MigrateTruncateDpkgStatus", vexasim::StepName(MigrateTruncateDpkgStatus));
    // The text for a function without a known name, used below as the sign that a name is missing.
    EXPECT_EQ("(unnamed step)", vexasim::StepName(ChangesNothing));
    // These are the updater's own tables: a row added there with a step unknown to StepName fails
    // here, and the message gives its build.
    for (const CONFIG_UPDATE_STEP *table : {gConfigUpdateVersionSteps, gConfigUpdateBootSteps}) {
        // Only a null step marks the end; build can't, since 0 is also the build of the every-run
        // rows.
        for (const CONFIG_UPDATE_STEP *row = table; row->step; ++row) {
            EXPECT_NE("(unnamed step)", vexasim::StepName(row->step)) << "a row of build " << row->build;
        }
    }
}

// The results are made by hand, so no step is run. Rows 0 and 2 are told in full, one for its
// change and one for its failure. Rows 1, 3 and 4 did neither and are grouped after them, although
// row 1 stands between the two.
TEST_F(ConfigRowsTest, TheReportShowsRowsThatChangedOrFailedAndGroupsTheOthers)
{
    std::vector<vexasim::RowRun> rows(5);
    rows[0] = {.build = 0,
               .step = "UpdateCrondConf",
               .changes = {{.kind = FileChange::Changed,
                            .path = "/etc/crontab",
                            .summary = "2 lines, now 1 line",
                            .diff = {"@@ -1,2 +1 @@", " SHELL=/bin/sh", "-0 3 * * * root vacuumdb"}}},
               .lines = {"updater_lib.cpp:66 UpdateCrondConf"}};
    // Its one log line is the runner's announcement, which the report leaves out, so the row is
    // missing from "what those rows logged".
    rows[1] = {.build = 2170,
               .step = "UpdateSslInterCert",
               .lines = {"libconfigupdate.cpp:108 update config for version: 2170"}};
    // Of the two lines only the verdict is shown; the announcement would repeat the build.
    rows[2] = {.build = 3000,
               .step = "UpdateNtpConf",
               .failed = true,
               .lines = {"libconfigupdate.cpp:108 update config for version: 3000",
                         "libconfigupdate.cpp:111 failed to exec 3000"}};
    // Succeeded without a change but logged something, so its line must still appear, with build
    // and step in front to tell whose it is.
    rows[3] = {.build = 3790, .step = "UpdateOpenVpnClientConf", .lines = {"updater_lib.cpp:39 Fail to open folder"}};
    rows[4] = {.build = 4416, .step = "UpdatePgsqlDump"};

    // At width 40 the first entry of the group fills 30 columns with its indent and comma, and the
    // next would bring the line to 60, so each entry gets a line of its own. Diff lines keep their
    // first column, which is why the context line has one more blank in front than the header and
    // the removed line.
    const std::vector<std::string> expected = {
        "  build 0 UpdateCrondConf: converted, 1 path created, changed or removed",
        "      changed  /etc/crontab  (2 lines, now 1 line)",
        "          @@ -1,2 +1 @@",
        "           SHELL=/bin/sh",
        "          -0 3 * * * root vacuumdb",
        "      log: updater_lib.cpp:66 UpdateCrondConf",
        "  build 3000 UpdateNtpConf: FAILED, changed nothing",
        "      log: libconfigupdate.cpp:111 failed to exec 3000",
        "  3 rows converted and changed nothing (build and step):",
        "      2170 UpdateSslInterCert,",
        "      3790 UpdateOpenVpnClientConf,",
        "      4416 UpdatePgsqlDump",
        "    what those rows logged:",
        "      3790 UpdateOpenVpnClientConf: updater_lib.cpp:39 Fail to open folder",
    };
    // A width that takes one row of the group a line.
    EXPECT_EQ(expected, vexasim::RowReport(rows, 40));
    // A wide one takes the group on one line.
    const std::vector<std::string> wide = vexasim::RowReport(rows, 200);
    // Index 8 is where the group starts: six lines for row 0 and two for row 2 come before it.
    // When the entries fit, they follow the heading on the same line.
    EXPECT_EQ("  3 rows converted and changed nothing (build and step): 2170 UpdateSslInterCert, 3790 "
              "UpdateOpenVpnClientConf, 4416 UpdatePgsqlDump",
              wide[8]);
}

} // namespace
