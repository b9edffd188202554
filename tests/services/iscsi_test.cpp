// iSCSI in the appliance: the section names of a target configuration, and
// a LUN backup task read into its record under lock_lunbkptask.
#include <chrono>
#include <cstring>
#include <string>

#include "appliance_test.h"
#include "tests/core/helper_processes.h"
#include "vexa/iscsi.h"
#include "vlibc/error_state.h"
#include "vlibc/lock.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Appliance;

// Checks the listing of section names in an iSCSI configuration file and the reading of a LUN
// backup task into a fixed record. Tests write a small file, call the library and compare the
// count it returns, the record's fields and the error state. Failure cases preset the record or
// the error code, so a value that was left alone can be told from one that was written. One test
// holds the task lock from outside, and another searches the log for the password.
constexpr const char *kTasks = "/usr/vexa/etc/lunbkp/lunbkptask.conf";

class IscsiTest : public vexasim::ApplianceTest {
protected:
    IscsiTest() { Appliance::MakeDirs("/usr/vexa/etc/lunbkp"); }
};

TEST_F(IscsiTest, SectionNamesOfATargetFile)
{
    Appliance::WriteFile("/etc/iscsi_target.conf", "[iqn.2000-01.com.vexa:nas.target-1]\nname=t1\n[lun-2]\n");
    // The pointer starts null and the call makes the list itself, so the result goes to an owner.
    VLIBC_SZ_LIST *raw = nullptr;
    ASSERT_EQ(2, VLIBIscsiConfSectionEnum("/etc/iscsi_target.conf", &raw));
    const vlibc::OwnedList list(raw);
    EXPECT_STREQ("iqn.2000-01.com.vexa:nas.target-1", VLIBCSzListGet(list.get(), 0));
    EXPECT_STREQ("lun-2", VLIBCSzListGet(list.get(), 1));

    // A missing file and a folder both answer 0 and leave the pointer null, so a caller must not
    // read the list after a 0. Only the null path is an error.
    VLIBC_SZ_LIST *none = nullptr;
    EXPECT_EQ(0, VLIBIscsiConfSectionEnum("/etc/missing.conf", &none));
    EXPECT_EQ(nullptr, none);
    Appliance::MakeDirs("/etc/folder.conf");
    EXPECT_EQ(0, VLIBIscsiConfSectionEnum("/etc/folder.conf", &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(-1, VLIBIscsiConfSectionEnum(nullptr, &none));
    EXPECT_TRUE(app.Logged("Bad parameters"));
}

TEST_F(IscsiTest, TaskFieldsFromItsSection)
{
    // The section [other] comes first with its own lunname, so a reader that ignored section
    // headers could pick up x. The return value 12 is the number of keys in [nightly].
    Appliance::WriteFile(kTasks, "[other]\nlunname=x\n"
                                 "[nightly]\n"
                                 "lunname=LUN-1\n"
                                 "full_path=/volume1/backup/LUN-1\n"
                                 "backup_user=admin\n"
                                 "last_bkp_time=2024/01/02 03:04\n"
                                 "bkp_server=backup.lan\n"
                                 "bkp_ip=10.0.0.9\n"
                                 "server_passwd=Zm9vYmFy\n"
                                 "last_bkp_result=2\n"
                                 "stage=-3\n"
                                 "dest_type=external\n"
                                 "schedule_id=17\n"
                                 "lunsize=21474836480\n");
    VEXA_LUNBKP_TASK task{};
    ASSERT_EQ(12, VLIBIscsiLunbkpTaskconfigGet("nightly", &task));
    EXPECT_STREQ("LUN-1", task.lunname);
    EXPECT_STREQ("/volume1/backup/LUN-1", task.full_path);
    EXPECT_STREQ("admin", task.backup_user);
    EXPECT_STREQ("2024/01/02 03:04", task.last_bkp_time);
    EXPECT_STREQ("backup.lan", task.bkp_server);
    EXPECT_STREQ("10.0.0.9", task.bkp_ip);
    EXPECT_STREQ("Zm9vYmFy", task.server_passwd);
    EXPECT_EQ(2, task.last_bkp_result);
    EXPECT_EQ(-3, task.stage);
    EXPECT_EQ(VEXA_LUNBKP_DEST_EXTERNAL, task.dest_type);
    // The size is 5 times 2 to the power of 32, so a field of 32 bits would hold 0 here.
    EXPECT_EQ(21474836480LL, task.lunsize);
    EXPECT_EQ(17, task.schedule_id);
}

TEST_F(IscsiTest, DestinationWordsAndCutFields)
{
    // Each section has a single key, so every row returns 1, even the one whose destination word
    // is not recognised. Words match by exact case: Network gives the same value as no word at
    // all.
    struct Case {
        const char *name = {};
        const char *section = {};
        int destType = {};
        size_t pathLength = {};
    } cases[] = {
        {.name = "network", .section = "dest_type=network\n", .destType = VEXA_LUNBKP_DEST_NETWORK},
        {.name = "internal", .section = "dest_type=internal\n", .destType = VEXA_LUNBKP_DEST_INTERNAL},
        {.name = "other case", .section = "dest_type=Network\n", .destType = VEXA_LUNBKP_DEST_NONE},
        {.name = "absent", .section = "stage=1\n", .destType = VEXA_LUNBKP_DEST_NONE},
        {.name = "long path", .section = "full_path=/", .destType = VEXA_LUNBKP_DEST_NONE, .pathLength = 4094},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string section = c.section;
        // The path is a slash and 4999 letters, 5000 characters in all, of which the record keeps
        // 4094. The overlong value is cut, not refused.
        if (c.pathLength) {
            section += std::string(4999, 'p') + "\n";
        }
        Appliance::WriteFile(kTasks, "[t]\n" + section);
        VEXA_LUNBKP_TASK task{};
        // The 9 must be replaced in every row: a section that is found sets the destination even
        // when it lacks the key.
        task.dest_type = 9;
        ASSERT_EQ(1, VLIBIscsiLunbkpTaskconfigGet("t", &task));
        EXPECT_EQ(c.destType, task.dest_type);
        EXPECT_EQ(c.pathLength, strlen(task.full_path));
    }
}

TEST_F(IscsiTest, MissingFileOrSectionLeavesTheRecord)
{
    VEXA_LUNBKP_TASK task{};
    // These values must survive both lookups that find nothing; a reader that cleared the record
    // first would lose them.
    task.stage = 5;
    task.dest_type = 2;
    {
        // Held by another program for 3 seconds: a reader that asked for
        // the lock would wait for it, and a missing file must not ask.
        ASSERT_EQ(0, VLIBCFileLockCheckDir());
        const vlibctest::LockHolder holder("/tmp/lock/lock_lunbkptask", LOCK_EX, 3000000);
        ASSERT_TRUE(holder.held());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(0, VLIBIscsiLunbkpTaskconfigGet("t", &task));
        // The limit lies below the holder's 3 seconds, so a reader that waited for the lock would
        // fail here, while a slow machine still has time to pass.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    }
    Appliance::WriteFile(kTasks, "[other]\nstage=1\n");
    EXPECT_EQ(0, VLIBIscsiLunbkpTaskconfigGet("t", &task));
    EXPECT_EQ(5, task.stage);
    EXPECT_EQ(2, task.dest_type);
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBIscsiLunbkpTaskconfigGet(nullptr, &task));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("bad parameter"));
}

// The backup server's password is read into the record and goes nowhere
// else: not into any log line, whatever the outcome.
TEST_F(IscsiTest, ThePasswordIsNeverLogged)
{
    // The password stands in the section that is read and again after a header without its closing
    // bracket. The second one adds nothing to the count of 2.
    Appliance::WriteFile(kTasks,
                         "[t]\nserver_passwd=S3cretPassw0rd\nbkp_server=b\n[broken\nserver_passwd=S3cretPassw0rd\n");
    VEXA_LUNBKP_TASK task{};
    EXPECT_EQ(2, VLIBIscsiLunbkpTaskconfigGet("t", &task));
    EXPECT_STREQ("S3cretPassw0rd", task.server_passwd);
    // The results of these two calls do not matter; they run so that the log also covers a
    // malformed and a missing section.
    VLIBIscsiLunbkpTaskconfigGet("broken", &task);
    VLIBIscsiLunbkpTaskconfigGet("missing", &task);
    for (const vexasim::LogLine &line : app.LogLines()) {
        EXPECT_EQ(std::string::npos, line.message.find("S3cretPassw0rd")) << line.message;
    }
}

} // namespace
