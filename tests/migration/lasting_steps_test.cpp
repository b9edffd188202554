// Steps that run a tool which writes (cp, the account script, mv): what the
// tool wrote is on the disk, by one sync of its file system, before the step
// relies on it or removes what it copied.
#include <string>
#include <vector>

#include "appliance_test.h"
#include "sync_calls.h"
#include "sync_calls_wrappers.h"
#include "vexa/migration.h"

namespace {

using vexasim::Appliance;
using vexasim::SyncCall;
using vexasim::SyncCalls;
using LastingStepTest = vexasim::ApplianceTest;

constexpr const char *kOldCert = "/usr/vexa/apache/conf/server-ca.crt";
constexpr const char *kNewCert = "/usr/vexa/etc/ssl/ssl.intercrt/server-ca.crt";

// The certificate cp copied is synced before the original goes: at the sync
// both are there, the copy whole.
TEST_F(LastingStepTest, TheCertificateCopyIsSyncedBeforeTheOriginalGoes)
{
    Appliance::MakeDirs("/usr/vexa/apache/conf");
    Appliance::WriteFile(kOldCert, "-----BEGIN CERTIFICATE-----\n");
    SyncCalls calls;
    std::vector<std::string> seen;
    calls.onCall = [&seen](const SyncCall &c) {
        if (c.kind == 'S') {
            seen.push_back(c.path + " copy:" + (Appliance::Exists(kNewCert) ? Appliance::ReadFile(kNewCert) : "none") +
                           " original:" + (Appliance::Exists(kOldCert) ? "there" : "gone"));
        }
    };
    ASSERT_EQ(0, UpdateSslInterCert());
    EXPECT_EQ(std::vector<std::string>{"/usr/vexa/etc/ssl/ssl.intercrt copy:-----BEGIN CERTIFICATE-----\n "
                                       "original:there"},
              seen)
        << calls.Text();
    EXPECT_FALSE(Appliance::Exists(kOldCert));
}

// The account script moves each new account file into place with mv: the
// step syncs the file system once after it, when the files hold the account.
TEST_F(LastingStepTest, TheAccountFilesTheScriptMovedAreSyncedOnceAfterIt)
{
    Appliance::WriteFile("/etc/passwd", "root:x:0:0::/root:/bin/sh\n");
    Appliance::WriteFile("/etc/shadow", "root:*:10933:0:99999:7:::\n", 0600);
    Appliance::WriteFile("/etc/group", "root:x:0:\n");
    SyncCalls calls;
    std::vector<std::string> seen;
    calls.onCall = [&seen](const SyncCall &c) {
        if (c.kind == 'S') {
            seen.push_back(c.path + " " + Appliance::ReadFile("/etc/passwd").substr(0, 6));
        }
    };
    ASSERT_EQ(0, UpdateMysqlUser());
    EXPECT_EQ(std::vector<std::string>{"/etc mysql:"}, seen) << calls.Text();
}

} // namespace
