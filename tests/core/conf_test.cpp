// System settings: the settings writer, the defaults readers, the cached
// switches and the copies in "/tmp".
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "tests/core/helper_processes.h"
#include "vlibc/conf.h"
#include "vlibc/error_state.h"
#include "vlibc/lock.h"

namespace {

using vexasim::Appliance;

// Each test starts with the error code at 0, so a code found later was set by that test, and ends
// by dropping the file locks this process still holds, so that none reaches the next test.
class ConfTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override { VLIBCErrorCodeSet(0); }
    void TearDown() override { VLIBCFileUnlockAll(); }
};

const char kInfo[] = "/etc/vexainfo.conf";
const char kDefaults[] = "/etc.defaults/vexainfo.conf";

TEST_F(ConfTest, SettingAKeyWritesItQuotedAndKeepsTheFile)
{
    // Mode 0640 and group 4 are set on purpose: a writer that replaces the file must carry both
    // over, and the checks below would show it if they were lost.
    Appliance::WriteFile(kInfo, "hostname=\"vexa\"\nlanguage=\"def\"\n", 0640);
    ASSERT_EQ(0, chown(kInfo, 0, 4));
    EXPECT_EQ(0, VLIBCConfInfoSetKeyValue("language", "enu"));
    EXPECT_EQ(0, VLIBCConfInfoSetKeyValue("timezone", "Amsterdam"));
    EXPECT_EQ("hostname=\"vexa\"\nlanguage=\"enu\"\ntimezone=\"Amsterdam\"\n", Appliance::ReadFile(kInfo));
    struct stat st;
    ASSERT_EQ(0, stat(kInfo, &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
    EXPECT_EQ(4u, st.st_gid);
    EXPECT_TRUE(vlibctest::OtherProcessCanTake("/tmp/lock/lock_vexainfo", LOCK_EX)) << "the lock is released";

    // With no settings file at all, the writer creates one that holds just the new pair.
    unlink(kInfo);
    EXPECT_EQ(0, VLIBCConfInfoSetKeyValue("k", "v"));
    EXPECT_EQ("k=\"v\"\n", Appliance::ReadFile(kInfo));
}

TEST_F(ConfTest, SettingAKeyWaitsForTheSettingsLock)
{
    Appliance::WriteFile(kInfo, "k=\"old\"\n");
    ASSERT_EQ(0, VLIBCFileLockCheckDir());
    // A shared lock held elsewhere is enough to block the writer, which shows that it asks for an
    // exclusive one. The lock directory is prepared first because the holder's lock file lies in
    // it.
    vlibctest::LockHolder holder("/tmp/lock/lock_vexainfo", LOCK_SH);
    ASSERT_TRUE(holder.held());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, VLIBCConfInfoSetKeyValue("k", "new"));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(VLIBC_ERR_LOCK, VLIBCErrorCodeGet());
    // The lower bound sits just under five seconds to leave room for timer rounding; a writer that
    // gave up at once would fail here.
    EXPECT_GE(took, 4.9);
    // Gives up after its five seconds, not after a second wait: the margin
    // is for a loaded machine's scheduling, well short of ten seconds.
    EXPECT_LE(took, 9.5);
    EXPECT_EQ("k=\"old\"\n", Appliance::ReadFile(kInfo));
}

TEST_F(ConfTest, SettingAKeyRefusesMissingArguments)
{
    EXPECT_EQ(-1, VLIBCConfInfoSetKeyValue(nullptr, "v"));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // Cleared again so that the second refusal has to set the code itself.
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCConfInfoSetKeyValue("k", nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // No settings file existed before, so this shows that a refused call does not create one.
    EXPECT_FALSE(Appliance::Exists(kInfo));
}

TEST_F(ConfTest, MaxdisksComesFromTheDefaults)
{
    struct Case {
        const char *defaults; // nullptr: no file
        int maxdisks;
        bool logged;
    };
    // A missing key and a missing file give the same answer, 0 with a log line, while a found
    // number is read with or without quotes and logs nothing.
    const Case cases[] = {
        {"supportraid=\"yes\"\nmaxdisks=\"12\"\n", 12, false},
        {"maxdisks=4\n", 4, false},
        {"supportraid=\"yes\"\n", 0, true},
        {nullptr, 0, true},
    };
    for (const Case &c : cases) {
        unlink(kDefaults);
        if (c.defaults) {
            Appliance::WriteFile(kDefaults, c.defaults);
        }
        // Without this, the line logged for the missing key would also satisfy the check for the
        // missing file.
        app.ClearLog();
        EXPECT_EQ(c.maxdisks, VLIBCConfMaxdisksGet()) << (c.defaults ? c.defaults : "(no file)");
        EXPECT_EQ(c.logged, app.Logged("Failed to VLIBCFileGetKeyValue(/etc.defaults/vexainfo.conf,maxdisks)"))
            << (c.defaults ? c.defaults : "(no file)");
    }
}

TEST_F(ConfTest, DefaultsIsYes)
{
    struct Case {
        const char *line;
        int yes;
    };
    // Letter case and quotes do not matter, but the whole value must be the word: "yess" and "yes
    // please" both count as no, as do an empty value and an absent key.
    const Case cases[] = {{"support_ha=\"yes\"\n", 1}, {"support_ha=\"YeS\"\n", 1},  {"support_ha=yes\n", 1},
                          {"support_ha=\"no\"\n", 0},  {"support_ha=\"yess\"\n", 0}, {"support_ha=\"yes please\"\n", 0},
                          {"support_ha=\"\"\n", 0},    {"other=\"yes\"\n", 0}};
    for (const Case &c : cases) {
        Appliance::WriteFile(kDefaults, c.line);
        EXPECT_EQ(c.yes, VLIBCConfDefaultsIsYes("support_ha")) << c.line;
    }
    EXPECT_EQ(0, VLIBCConfDefaultsIsYes(nullptr));
}

// The switches are cached for the life of a process: each scenario runs in a
// fresh child of this test process, which never asks them itself.
int InFreshProcess(const std::function<int()> &body)
{
    // The child inherits this process's memory, so its switches are unread only as long as the
    // parent has not asked them. The body's result travels back as the exit status, which keeps
    // eight bits, so bodies must return 0 to 255; -1 then stands for a child that did not exit
    // normally.
    const pid_t pid = fork();
    if (pid == 0) {
        // Leaves without running exit handlers or flushing stdio buffers copied from the parent,
        // and keeps the child from going on with the remaining tests.
        _exit(body());
    }
    int status = 0;
    if (!vlibctest::WaitForChild(pid, &status)) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int SwitchBits()
{
    // Shifts bind tighter than the bitwise or, so each switch gets its own bit, provided it
    // returns 0 or 1: raid on, group off and ubifs on give 1 | 0 | 4 = 0b101.
    return VLIBCConfSupportRaid() | VLIBCConfSupportRaidGroup() << 1 | VLIBCConfSupportUbifsVolume() << 2;
}

TEST_F(ConfTest, CachedSwitchesFollowTheDefaultsOnceAProcess)
{
    struct Case {
        const char *defaults;
        int bits;
    };
    // These switches match more loosely than VLIBCConfDefaultsIsYes: "yesterday" turns raid on
    // because it begins with yes, where the other reader refuses "yess".
    const Case cases[] = {
        {"supportraid=\"YES\"\nsupportraidgroup=\"no\"\nsupport_ubifs_volume=\"yes\"\n", 0b101},
        {"supportraid=\"no\"\nsupportraidgroup=\"yes\"\nsupport_ubifs_volume=\"Yes\"\n", 0b110},
        {"supportraid=\"yesterday\"\n", 0b001},
        {"maxdisks=\"1\"\n", 0},
    };
    for (const Case &c : cases) {
        Appliance::WriteFile(kDefaults, c.defaults);
        EXPECT_EQ(c.bits, InFreshProcess([&] {
                      // The child rewrites the defaults so that a second reading would have to
                      // differ: to no switches if some were on, to all three if none was. For
                      // 0b101 a fresh read would give 0. The value 100 marks such a change, since
                      // real results stay within 0 to 7.
                      const int first = SwitchBits();
                      // A later change is not seen by the same process.
                      Appliance::WriteFile(kDefaults, first ? "maxdisks=\"1\"\n"
                                                            : "supportraid=\"yes\"\nsupportraidgroup=\"yes\"\n"
                                                              "support_ubifs_volume=\"yes\"\n");
                      return SwitchBits() == first ? first : 100;
                  }))
            << c.defaults;
    }
}

TEST_F(ConfTest, CachedSwitchesAskTheKeyReaderOnce)
{
    // The fake answers yes whatever key it is asked for, so all three bits come out set and the
    // recorded calls alone tell which keys were requested.
    vexasim::FakeSpec reader;
    reader.responses = {{0, "yes\n", ""}};
    app.InstallFake("/bin/get_key_value", reader);
    EXPECT_EQ(0b111, InFreshProcess([] {
                  int bits = 0;
                  // Three rounds over three switches make nine questions, yet just three reader
                  // calls are expected below, one for each key.
                  for (int i = 0; i < 3; ++i) {
                      bits |= SwitchBits();
                  }
                  return bits;
              }));
    const std::vector<vexasim::FakeCall> calls = app.Calls("/bin/get_key_value");
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ((std::vector<std::string>{kDefaults, "supportraid"}), calls[0].args);
    EXPECT_EQ((std::vector<std::string>{kDefaults, "supportraidgroup"}), calls[1].args);
    EXPECT_EQ((std::vector<std::string>{kDefaults, "support_ubifs_volume"}), calls[2].args);

    unlink("/bin/get_key_value");
    EXPECT_EQ(0, InFreshProcess(SwitchBits)) << "no reader: every switch is off";
}

std::vector<std::string> TmpEntries()
{
    std::vector<std::string> names;
    DIR *d = opendir("/tmp");
    // A directory that cannot be opened yields a null entry at once, so the result is an empty
    // list. Names come in the order readdir gives them, unsorted, so comparing with a list of
    // several names would need a sort first.
    while (dirent *e = d ? readdir(d) : nullptr) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            names.emplace_back(e->d_name);
        }
    }
    if (d) {
        closedir(d);
    }
    return names;
}

TEST_F(ConfTest, ASettingIsCopiedToTmpAndReadBack)
{
    Appliance::WriteFile(kInfo, "hostname=\"vexa-nas\"\nempty=\"\"\n");
    ASSERT_EQ(0, VLIBCConfInfoCopyKeyvalToTmp("hostname"));
    EXPECT_EQ("vexa-nas", Appliance::ReadFile("/tmp/hostname"));
    struct stat st;
    // lstat describes the entry itself, so a symbolic link would not pass for a regular file.
    ASSERT_EQ(0, lstat("/tmp/hostname", &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0644u, st.st_mode & 07777);
    // The whole directory is compared, so any other entry, such as a lock directory under /tmp,
    // would fail this too.
    EXPECT_EQ(std::vector<std::string>{"hostname"}, TmpEntries()) << "no scratch file left";

    // Filled beforehand so that a reader that returns 0 without writing is noticed.
    char value[64] = "x";
    EXPECT_EQ(0, VLIBCConfInfoGetKeyvalFromTmp("hostname", value, sizeof(value)));
    EXPECT_STREQ("vexa-nas", value);
    // A size of 5 leaves room for four characters and the terminating zero, so "vexa-nas" is cut
    // to "vexa" and the call still succeeds.
    EXPECT_EQ(0, VLIBCConfInfoGetKeyvalFromTmp("hostname", value, 5));
    EXPECT_STREQ("vexa", value) << "at most size - 1 characters";

    EXPECT_EQ(-1, VLIBCConfInfoCopyKeyvalToTmp("missing"));
    EXPECT_FALSE(Appliance::Exists("/tmp/missing"));
    EXPECT_EQ(-1, VLIBCConfInfoGetKeyvalFromTmp("missing", value, sizeof(value)));
}

TEST_F(ConfTest, CopyingToTmpRefusesKeysThatLeadElsewhere)
{
    // The two lengths sit on either side of the limit: 54 characters are accepted and 55 refused.
    const std::string longest(54, 'k');
    const std::string tooLong(55, 'k');
    // The refused keys are present with values, so their failure comes from the key itself and not
    // from a setting that was not found.
    Appliance::WriteFile(kInfo, "../etc/passwd=\"x\"\n" + longest + "=\"fits\"\n" + tooLong + "=\"cut\"\n");
    const std::string passwd = Appliance::ReadFile("/etc/passwd");
    // Joined to "/tmp/", the first key would name /etc/passwd, which is why its content is saved
    // before and compared after.
    for (const std::string &key : {std::string("../etc/passwd"), tooLong}) {
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VLIBCConfInfoCopyKeyvalToTmp(key.c_str())) << key;
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet()) << key;
    }
    EXPECT_EQ(passwd, Appliance::ReadFile("/etc/passwd"));
    // Checked before the longest accepted key is copied, since that copy leaves an entry of its
    // own.
    EXPECT_TRUE(TmpEntries().empty());
    EXPECT_EQ(0, VLIBCConfInfoCopyKeyvalToTmp(longest.c_str()));
    EXPECT_EQ("fits", Appliance::ReadFile("/tmp/" + longest));

    char value[8];
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VLIBCConfInfoCopyKeyvalToTmp(nullptr));
    EXPECT_EQ(-1, VLIBCConfInfoGetKeyvalFromTmp(nullptr, value, sizeof(value)));
    EXPECT_EQ(-1, VLIBCConfInfoGetKeyvalFromTmp("k", nullptr, 8));
    EXPECT_EQ(-1, VLIBCConfInfoGetKeyvalFromTmp("k", value, 0));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(ConfTest, CopyingToTmpFollowsNoPlantedLink)
{
    Appliance::WriteFile(kInfo, "hostname=\"vexa\"\n");
    Appliance::WriteFile("/etc/target", "keep\n");
    // The old fixed scratch name and the copy's own name, both planted.
    ASSERT_EQ(0, symlink("/etc/target", "/tmp/hostname.tmp"));
    // The copy must succeed although the name hostname.tmp is already taken by a link, and must
    // not write through it to the target.
    ASSERT_EQ(0, VLIBCConfInfoCopyKeyvalToTmp("hostname"));
    EXPECT_EQ("keep\n", Appliance::ReadFile("/etc/target"));
    EXPECT_EQ("vexa", Appliance::ReadFile("/tmp/hostname"));

    // The first copy left a regular file under this name, and symlink fails on an existing name,
    // so it has to go first.
    unlink("/tmp/hostname");
    ASSERT_EQ(0, symlink("/etc/target", "/tmp/hostname"));
    ASSERT_EQ(0, VLIBCConfInfoCopyKeyvalToTmp("hostname"));
    EXPECT_EQ("keep\n", Appliance::ReadFile("/etc/target"));
    struct stat st;
    // stat would follow a remaining link to /etc/target, itself a regular file, and the check
    // below would pass wrongly.
    ASSERT_EQ(0, lstat("/tmp/hostname", &st));
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link is replaced, not followed";
}

} // namespace
