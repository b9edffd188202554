// The configuration update of an appliance on an old release, as the
// program runs it, and then the files it leaves read by the programs of
// their formats that Debian ships, which the appliance's own programs
// stand for: Samba's testparm for smb.conf, pwck and grpck for the account
// files, db_dump185 for the record databases.
#include <algorithm>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "older_release.h"
#include "tests/migration/local_zone.h"

namespace {

using vexasim::Appliance;

constexpr const char *kUpdater = "/usr/vexa/bin/updater";

class OlderReleaseReadersTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::InstallUpdater(kUpdater);
        // The appliance's accounts alone, none of this machine's, with the
        // account of the old release that held the web server's ids.
        Appliance::WriteFile("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\n"
                                            "nobody:x:1023:1023::/:/bin/false\n");
        Appliance::WriteFile("/etc/shadow",
                             "root:*:16000:0:99999:7:::\n"
                             "nobody:$6$salt$old:16000:0:99999:7:::\n",
                             0600);
        Appliance::WriteFile("/etc/group", "root:x:0:\nnobody:x:1023:\n");
        vexasim::WriteOlderRelease();
        // The home folders the accounts name, which the volume holds.
        for (int i = 0; i < vexasim::OlderReleaseSize{}.users; ++i) {
            Appliance::MakeDirs("/var/services/homes/user" + std::to_string(i));
        }
        for (const char *dir : {"/var/services/web", "/var/services/pgsql", "/var/services/mysql"}) {
            Appliance::MakeDirs(dir);
        }
    }

    // Runs a reader inside the appliance; its exit status, with what it
    // said on failure.
    ::testing::AssertionResult Accepts(const std::vector<std::string> &argv) const
    {
        const vexasim::RunResult r = app.Run(argv);
        std::string command;
        for (const std::string &arg : argv) {
            command += " " + arg;
        }
        if (r.status == 0) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << command << ": exit " << r.status << "\n" << r.out << r.err;
    }

    // The time-zone step makes the process tell time by the appliance's zone.
    migration_test::LocalZone zone_{nullptr};
};

// The record databases of the configuration folders: the files that begin
// with the record library's btree magic.
std::vector<std::string> RecordDatabases()
{
    static const std::string kBtreeMagic("\x62\x31\x05\x00", 4);
    std::vector<std::string> files;
    for (const auto &[path, bytes] : vexasim::ConfigurationTree()) {
        if (bytes.compare(0, kBtreeMagic.size(), kBtreeMagic) == 0) {
            files.push_back(path);
        }
    }
    return files;
}

TEST_F(OlderReleaseReadersTest, TheConvertedFilesAreReadByTheProgramsOfTheirFormats)
{
    const vexasim::RunResult update = app.Run({kUpdater, "-c", "all", "-p", "/etc.defaults/VERSION"});
    ASSERT_EQ(0, update.status) << update.out << update.err;

    // Samba's own directories, which the appliance makes at its start.
    for (const char *dir : {"/run/samba", "/var/lib/samba/private", "/var/cache/samba", "/var/log/samba"}) {
        Appliance::MakeDirs(dir);
    }
    EXPECT_TRUE(Accepts({"/usr/bin/testparm", "-s", "/usr/vexa/etc/smb.conf"}));
    EXPECT_TRUE(Accepts({"/usr/sbin/pwck", "-r", "/etc/passwd", "/etc/shadow"}));
    EXPECT_TRUE(Accepts({"/usr/sbin/grpck", "-r", "/etc/group"}));

    // The share database at least, rebuilt from smb.conf.
    const std::vector<std::string> databases = RecordDatabases();
    EXPECT_NE(databases.end(), std::find(databases.begin(), databases.end(), "/usr/vexa/etc/vexashare.db"))
        << testing::PrintToString(databases);
    for (const std::string &db : databases) {
        EXPECT_TRUE(Accepts({"/usr/bin/db_dump185", db}));
    }
}

} // namespace
