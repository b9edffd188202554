// The domain user and group lookup databases: the worker's fetch of each
// domain's list through the Samba tool (a recording fake), the database of
// one table per domain, and the refresh that starts at most one worker.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "domain_fixture.h"
#include "domain_tools.h"
#include "tests/services/service_fixture.h"
#include "vexa/domaindb.h"
#include "vlibc/error_state.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Answer;
using vexasim::Appliance;

// Runs the domain list worker against a fake Samba tool and checks each stage of its output. The
// fake's answers go into one plain list file per domain, and those files are then turned into a
// database with one table per domain. SetUp must write the configuration and install the answers
// before a worker starts. The worker runs in another process, so the tests judge it by files on
// disk, the recorded tool calls and its exit status, not by memory.
const char kPrivate[] = "/usr/vexa/etc/private";
const char kUserDb[] = "/usr/vexa/etc/private/.db.domain_user";
// The single quote would break a carelessly quoted command line, and the password has to reach the
// tool unchanged.
const char kSecret[] = "s3cret'pw";
const char kTrusted[] = "TRU'ST"; // a quote in a table name

std::string Private(const std::string &name)
{
    return std::string(kPrivate) + "/" + name;
}

// Each table of the database and its names in row order.
std::map<std::string, std::vector<std::string>> Tables(const char *path)
{
    // Stays empty when the database cannot be opened, so a comparison with expected tables then
    // fails without a crash.
    std::map<std::string, std::vector<std::string>> tables;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The names are collected and the statement finalized first, because stmt is used again
        // for the query on each table.
        std::vector<std::string> names;
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table';", -1, &stmt, nullptr);
        // A failed prepare leaves stmt null, which skips the loop; finalizing a null statement
        // does nothing.
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            names.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
        for (const std::string &name : names) {
            // %w doubles any double quote inside the name, which makes it fit for a quoted
            // identifier. The single quote in kTrusted needs no escape there.
            char *sql = sqlite3_mprintf("SELECT Name FROM \"%w\" ORDER BY Id;", name.c_str());
            sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
            // The prepared statement does not need the text any more, and memory from
            // sqlite3_mprintf must go back through sqlite3_free.
            sqlite3_free(sql);
            // Looking the name up creates its entry at once, so a table without rows appears with
            // an empty vector and can be told from a missing table.
            std::vector<std::string> &rows = tables[name];
            while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
                rows.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            }
            sqlite3_finalize(stmt);
        }
    }
    // Called after a failed open too, since SQLite can hand out a handle even then; closing a null
    // handle does nothing.
    sqlite3_close(db);
    return tables;
}

int IndexCount(const char *path)
{
    sqlite3 *db = nullptr;
    // Stays -1 when the database cannot be read, which keeps that apart from a database with no
    // index.
    int count = -1;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master WHERE type='index';", -1, &stmt, nullptr);
        if (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            count = sqlite3_column_int(stmt, 0);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
}

class DomainDbTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::MakeDirs(kPrivate);
        Appliance::MakeDirs("/etc.defaults");
        // Switches the feature on; RefreshRefusesWhatItCannotDo empties this file to get the
        // not-supported error.
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", "supporttrustdomain=\"yes\"\n");
        Appliance::WriteFile("/usr/vexa/etc/smb.conf",
                             "[global]\n\tsecurity=ads\n\trealm=EXAMPLE.COM\n\tworkgroup=EXAMPLE\n");
        // The first domain is the workgroup of smb.conf, the second a trusted one. The section
        // written below maps the trusted name to trust.com, the server name that the tool's
        // answers expect behind -S.
        Appliance::WriteFile(Private("domain_list"), std::string("EXAMPLE\n") + kTrusted + "\n");
        Appliance::WriteFile(Private("trust_domain_info"), std::string("[") + kTrusted + "]\nFQDN=trust.com\n");
        // The first answer supplies the account in the form domain, user, percent sign, password;
        // its user part, admin, reappears behind -U in the second. That list contains a carriage
        // return and an empty line to be cleaned up. The trusted domain's group list is empty on
        // purpose.
        tools.Install(vexasim::kNetTool,
                      vexasim::Rules({Answer({"getauthuser"}, 0, std::string("EXAMPLE\\admin%") + kSecret + "\n"),
                                      Answer({"ads", "user", "-U", "admin"}, 0, "alice\nbob\r\n\n"),
                                      Answer({"ads", "user", "-S", "trust.com", "-P"}, 0, "carol\n"),
                                      Answer({"ads", "group", "-S", "trust.com", "-P"}, 0, "")}));
        VLIBCErrorCodeSet(0);
    }
    // The worker's body in a child of the test, as the refresh runs it;
    // `pending` is what the child's buffered output holds when it starts.
    int RunWorker(int type, const std::vector<std::string> &domains, FILE *pending = nullptr)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            if (pending) {
                // Written in the child, so the line sits in the child's own copy of the buffer
                // when the worker's code begins.
                std::fputs("written before the worker\n", pending);
            }
            vlibc::OwnedList list(VLIBCSzListAlloc(1024));
            for (const std::string &d : domains) {
                VLIBCSzListPush(list.ptr(), d.c_str());
            }
            const int rc = VLIBWinsGetDomainUG(type, list.ptr());
            if (pending) {
                // Closing writes out what is still buffered, which _exit below would not do.
                std::fclose(pending);
            }
            // Leaves without exit handlers or flushing, so the child does not run the test
            // program's cleanup or repeat its pending output.
            _exit(rc == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // -1 means that the child was ended by a signal, which no expected exit status can match.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    vexasim::DomainTools tools{app, {kSecret}};
};

TEST_F(DomainDbTest, TheWorkerFetchesEachDomainAndBuildsOneTablePerDomain)
{
    ASSERT_EQ(0, RunWorker(VEXA_DOMAIN_UG_USER, {"EXAMPLE", kTrusted}));
    const std::map<std::string, std::vector<std::string>> expected{
        {"EXAMPLE", {"alice", "bob"}},
        {kTrusted, {"carol"}},
    };
    EXPECT_EQ(expected, Tables(kUserDb));
    EXPECT_EQ(2, IndexCount(kUserDb));
    // The list file keeps the tool's bytes as they came, while the table above holds the names
    // without the carriage return and the empty line.
    EXPECT_EQ("alice\nbob\r\n\n", Appliance::ReadFile(Private("domain_user.EXAMPLE")));
    EXPECT_EQ("carol\n", Appliance::ReadFile(Private(std::string("domain_user.") + kTrusted)));
    // A finished worker leaves neither its pid file nor the database's journal behind.
    EXPECT_FALSE(Appliance::Exists("/tmp/domain_user.pid"));
    EXPECT_FALSE(Appliance::Exists(std::string(kUserDb) + "-journal"));

    bool adminListing = false;
    for (const vexasim::FakeCall &call : app.Calls(vexasim::kNetTool)) {
        // Picks out the listing made with an account: its arguments are ads, user, -U, admin, so
        // -U is at index 2. The size check keeps shorter calls from being read past their end.
        if (call.args.size() > 2 && call.args[2] == "-U") {
            adminListing = true;
            EXPECT_EQ(std::string(kSecret) + "\n", call.stdinText);
            // Tells the Samba tool to read the password from descriptor 0, its standard input,
            // where the text checked above was sent.
            EXPECT_EQ("0", call.env.at("PASSWD_FD"));
        }
    }
    // Without this flag the loop would pass even if no such call had been made.
    EXPECT_TRUE(adminListing);
}

TEST_F(DomainDbTest, OutputBufferedBeforeTheWorkerIsWrittenOnce)
{
    FILE *out = std::fopen("/tmp/worker.out", "we");
    ASSERT_NE(nullptr, out);
    // Full buffering keeps the short line in memory. If the worker forks while it is there, each
    // process holds a copy, and a copy flushed twice would show up twice in the file.
    ASSERT_EQ(0, std::setvbuf(out, nullptr, _IOFBF, 4096));
    ASSERT_EQ(0, RunWorker(VEXA_DOMAIN_UG_USER, {"EXAMPLE", kTrusted}, out));
    // The child wrote into its own copy, so the parent's buffer is empty and closing adds nothing
    // to the file.
    std::fclose(out);
    EXPECT_EQ("written before the worker\n", Appliance::ReadFile("/tmp/worker.out"));
}

TEST_F(DomainDbTest, ATrustedDomainWhoseListIsEmptyFiveTimesGetsAnEmptyTable)
{
    // The build reads this file to learn which domains to expect. EXAMPLE has no group list here
    // and would make the build fail, so it is taken out.
    Appliance::WriteFile(Private("domain_list"), std::string(kTrusted) + "\n");
    ASSERT_EQ(0, RunWorker(VEXA_DOMAIN_UG_GROUP, {kTrusted}));
    // Five calls are five tries at the same list; the trusted domain is asked with -P and needs no
    // call to fetch an account first.
    EXPECT_EQ(5u, app.Calls(vexasim::kNetTool).size());
    EXPECT_EQ("", Appliance::ReadFile(Private(std::string("domain_group.") + kTrusted)));
    const auto tables = Tables("/usr/vexa/etc/private/.db.domain_group");
    ASSERT_EQ(1u, tables.count(kTrusted));
    EXPECT_TRUE(tables.at(kTrusted).empty());
    EXPECT_TRUE(app.Logged("get domain user or group fail, get empty list"));
}

TEST_F(DomainDbTest, NamesAreStoredAsDataAndAMissingListKeepsTheOldDatabase)
{
    // The first name would end a string literal and drop a table if it were pasted into SQL. It
    // must come back as an ordinary row.
    Appliance::WriteFile(Private("domain_user.EXAMPLE"), "x'); DROP TABLE \"EXAMPLE\";--\nalice\n");
    Appliance::WriteFile(Private(std::string("domain_user.") + kTrusted), "");
    // Builds in the test's own process from the list files just written, without a worker or the
    // tool.
    ASSERT_EQ(0, VLIBWinsBuildDomainDb(VEXA_DOMAIN_UG_USER));
    const std::map<std::string, std::vector<std::string>> expected{
        {"EXAMPLE", {"x'); DROP TABLE \"EXAMPLE\";--", "alice"}},
        {kTrusted, {}},
    };
    EXPECT_EQ(expected, Tables(kUserDb));

    const std::string before = Appliance::ReadFile(kUserDb);
    // No list file exists for MISSING, so the build must fail without touching the database made
    // above.
    Appliance::WriteFile(Private("domain_list"), "EXAMPLE\nMISSING\n");
    EXPECT_EQ(-1, VLIBWinsBuildDomainDb(VEXA_DOMAIN_UG_USER));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
    EXPECT_EQ(before, Appliance::ReadFile(kUserDb));
    // The name ends in the pid of the building process, here the test itself; no such file may
    // remain after the failure.
    EXPECT_FALSE(Appliance::Exists(std::string(kUserDb) + "." + std::to_string(getpid())));
    EXPECT_EQ(-1, VLIBWinsBuildDomainDb(2));
}

TEST_F(DomainDbTest, ASecondRefreshStartsNothing)
{
    // Serves as a marker: a refresh that really starts removes old lists, so this file shows
    // whether one did.
    Appliance::WriteFile(Private("domain_user.OLD"), "old\n");
    // The process bears the worker's name, so the pid file written next points to something that
    // looks like a running worker.
    const pid_t running = domaintest::NamedProcess("domain_user");
    Appliance::WriteFile("/tmp/domain_user.pid", std::to_string(running) + "\n");
    EXPECT_EQ(0, VLIBWinsRefreshUser(nullptr));
    // A refresh works in the background and returns 0 either way, so a wrongly started worker gets
    // 1.5 seconds to show itself.
    usleep(1500000);
    EXPECT_TRUE(app.Calls(vexasim::kNetTool).empty());
    EXPECT_TRUE(Appliance::Exists(Private("domain_user.OLD")));
    // Kills the process and reaps it, so its pid no longer belongs to anything when the next
    // refresh looks.
    domaintest::EndedBy(running);

    // With the worker gone its pid file no longer counts: a build starts,
    // and the lists of all domains are made afresh.
    EXPECT_EQ(0, VLIBWinsRefreshUser(nullptr));
    EXPECT_TRUE(app.Logged("domain user starts building."));
    // Waits at most 200 times 50 ms, 10 seconds. Both conditions are needed: the pid file is also
    // absent before the worker has written it, so the database must exist too.
    for (int i = 0; i < 200 && (Appliance::Exists("/tmp/domain_user.pid") || !Appliance::Exists(kUserDb)); ++i) {
        usleep(50000);
    }
    EXPECT_FALSE(Appliance::Exists(Private("domain_user.OLD")));
    EXPECT_EQ((std::vector<std::string>{"alice", "bob"}), Tables(kUserDb)["EXAMPLE"]);
}

TEST_F(DomainDbTest, RefreshRefusesWhatItCannotDo)
{
    EXPECT_EQ(-1, WinsRefreshDomainUG(2, nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // The domain becomes part of a file name, so a text with path components is refused.
    EXPECT_EQ(-1, VLIBWinsRefreshGroup("../etc"));
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "");
    EXPECT_EQ(-1, VLIBWinsRefreshGroup(nullptr));
    EXPECT_EQ(VLIBC_ERR_NOT_SUPPORTED, VLIBCErrorCodeGet());
    // Covers all three refused calls: each must fail before the tool is run.
    EXPECT_TRUE(app.Calls(vexasim::kNetTool).empty());
}

} // namespace
