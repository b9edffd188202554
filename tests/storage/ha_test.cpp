// High availability: whether it runs, the reference-counted loading of the
// closed library (its double, closedlib_fixture.h), the proxies that carry
// the library's names, and the priority boost of the storage web handlers.
#include <dlfcn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "closedlib_fixture.h"
#include "vexa/ha.h"
#include "vlibc/error_state.h"

namespace {

using vexasim::Appliance;
namespace closedlib = vexasim::closedlib;
using Args = std::vector<std::string>;

// Drives the HA functions against a double of the library that records its calls and gives the
// answers a test sets. A proxy first asks whether HA runs, then loads the library, sets it up,
// looks up the function of its own name, calls it and lets the library go. Loading is counted in
// gHADLHandleRef, with the handle in gHADLHandle; both belong to the whole process, so each
// successful init or lookup needs one close. In a storage handler this whole path runs at boosted
// priorities, and the old ones are put back afterwards.
constexpr const char *kRunning = "/tmp/.ha.running";
constexpr const char *kNotRunning = "/tmp/.ha.not.running";

// A space record goes through to the library untouched; the double logs its
// address.
const SPACE_INFO *Space(const int &marker)
{
    return reinterpret_cast<const SPACE_INFO *>(&marker);
}

// Formats with %p as the double's recorded arguments do, so the two can be compared as text. A
// null pointer is expected as "(nil)", the way glibc prints it.
std::string Address(const void *p)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%p", p);
    return buf;
}

// Both files are written in full each time, so no key of an earlier call is left. Support is read
// from the defaults and the switch from the settings; the row with "not supported" shows that the
// switch alone is not enough.
void Settings(const char *defaults, const char *settings)
{
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", defaults);
    Appliance::WriteFile("/etc/vexainfo.conf", settings);
}

// HA switched on in the settings, and "yes" not remembered anywhere.
void HaOn()
{
    Settings("support_ha=\"yes\"\n", "runha=\"yes\"\n");
}

class HaTest : public vexasim::ApplianceTest {
protected:
    // Runs after every test body, so a test that takes a user and forgets to close it fails here
    // and does not upset the next one.
    ~HaTest() override
    {
        // The library's state is the process's: no test leaves a user behind.
        EXPECT_EQ(0, gHADLHandleRef);
        EXPECT_EQ(nullptr, gHADLHandle);
    }
};

TEST_F(HaTest, RunningFromTheMarkersThenTheSettings)
{
    struct Case {
        const char *name = {};
        const char *marker = {};
        const char *defaults = "";
        const char *settings = "";
        // The markers are looked at before the settings. A "no" found in the settings leaves the
        // not-running marker behind, while a "yes" leaves nothing.
        int running = {};
        bool markedNotRunning = {}; // "/tmp/.ha.not.running" exists afterwards
    } cases[] = {
        {.name = "running marker", .marker = kRunning, .running = 1},
        {.name = "running marker beats the settings", .marker = kRunning, .settings = "runha=\"no\"\n", .running = 1},
        {.name = "not-running marker beats the settings",
         .marker = kNotRunning,
         .defaults = "support_ha=\"yes\"\n",
         .settings = "runha=\"yes\"\n",
         .running = 0,
         .markedNotRunning = true},
        {.name = "not supported", .settings = "runha=\"yes\"\n", .running = 0, .markedNotRunning = true},
        {.name = "supported, switched on",
         .defaults = "support_ha=\"YES\"\n",
         .settings = "runha=\"yes\"\n",
         .running = 1},
        {.name = "supported, switched off",
         .defaults = "support_ha=\"yes\"\n",
         .settings = "runha=\"no\"\n",
         .running = 0,
         .markedNotRunning = true},
        {.name = "supported, no setting", .defaults = "support_ha=\"yes\"\n", .running = 0, .markedNotRunning = true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A row without a running HA leaves its marker behind, and that would decide the next row
        // before its settings were read.
        unlink(kRunning);
        unlink(kNotRunning);
        if (c.marker) {
            Appliance::WriteFile(c.marker, "");
        }
        Settings(c.defaults, c.settings);
        EXPECT_EQ(c.running, VEXAHAIsRunning());
        EXPECT_EQ(c.markedNotRunning, Appliance::Exists(kNotRunning));
    }
}

TEST_F(HaTest, NoIsRememberedYesIsAskedAgain)
{
    HaOn();
    EXPECT_EQ(1, VEXAHAIsRunning());
    // The first answer was yes and left no marker, so this change is seen at once. The no that
    // follows writes the marker, and switching HA on again in the settings then has no effect
    // until the marker is removed.
    Settings("support_ha=\"yes\"\n", "runha=\"no\"\n");
    EXPECT_EQ(0, VEXAHAIsRunning());
    HaOn();
    EXPECT_EQ(0, VEXAHAIsRunning());
}

// Every proxy, how a test calls it and what the library is asked.
struct ProxyCase {
    const char *name = {};
    // The signed 64-bit result holds the int answers of most proxies as well as the partition
    // size, so one table can serve them all.
    std::function<long long()> call;
    Args args;
    // The size proxy returns an unsigned value and so reports failure as 0; the others use -1.
    long long failure = -1; // what the proxy gives when the function cannot be had
};

// The calls keep a reference to space and the bare buf pointer, so both must outlive the returned
// list. buf needs at least 128 bytes, because that is the size given to VEXADrbdNameGet.
std::vector<ProxyCase> Proxies(const int &space, char *buf)
{
    const std::string at = Address(&space);
    return {
        {.name = "HAGetHeartbeatIF", .call = [=] { return HAGetHeartbeatIF(buf, 16); }, .args = {"16"}},
        {.name = "VEXADrbdNameGet",
         .call = [=, &space] { return VEXADrbdNameGet(Space(space), buf, 128); },
         .args = {at, "128"}},
        {.name = "VEXAHASpaceCreate",
         .call = [&space] { return VEXAHASpaceCreate(Space(space), "/dev/md2"); },
         .args = {at, "/dev/md2"}},
        {.name = "VEXAHASpaceDelete", .call = [&space] { return VEXAHASpaceDelete(Space(space)); }, .args = {at}},
        {.name = "VEXAHASpaceExpandResize",
         .call = [&space] { return VEXAHASpaceExpandResize(Space(space), "/dev/vg1/volume_1"); },
         .args = {at, "/dev/vg1/volume_1"}},
        {.name = "VEXAHADumpDiskConf", .call = [] { return VEXAHADumpDiskConf(nullptr); }, .args = {"(nil)"}},
        {.name = "VEXAHAGetPartitionSize",
         .call = [] { return static_cast<long long>(VEXAHAGetPartitionSize("/dev/sdb", 3)); },
         .args = {"/dev/sdb", "3"},
         .failure = 0},
    };
}

TEST_F(HaTest, NotRunningLeavesTheLibraryAlone)
{
    closedlib::InstallHaLibrary();
    HaOn();
    // The marker overrules the settings just written, so the library is installed and HA switched
    // on, yet nothing may be loaded.
    Appliance::WriteFile(kNotRunning, "");
    int space = 0;
    char buf[128] = "";
    for (const ProxyCase &p : Proxies(space, buf)) {
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.failure, p.call());
    }
    EXPECT_TRUE(closedlib::HaCalls().empty());
    EXPECT_FALSE(closedlib::IsMapped(kHaLibraryPath));
    void *fp = &space;
    // Not running has its own result and is not logged as a failure, which lets a caller tell it
    // from a library that cannot be loaded.
    EXPECT_EQ(VEXA_HA_DL_NOT_RUNNING, VEXAHADlGetFP("VEXAHASpaceDelete", &fp));
    EXPECT_FALSE(app.Logged("Failed to VEXAHADlGetFP"));
}

TEST_F(HaTest, ProxiesReachTheLibraryWithTheirArguments)
{
    closedlib::InstallHaLibrary();
    HaOn();
    int space = 0;
    char buf[128] = "";
    for (const ProxyCase &p : Proxies(space, buf)) {
        SCOPED_TRACE(p.name);
        closedlib::ClearCalls();
        // 7 is neither a success nor a failure value of the proxies, so getting it back proves
        // that the library's own answer was handed on.
        closedlib::SetHaAnswer(std::string(p.name) + ".ret", "7");
        EXPECT_EQ(7, p.call());
        const std::vector<closedlib::LibraryCall> calls = closedlib::HaCalls();
        // Each call loads the library, sets it up and lets it go again.
        ASSERT_LE(2u, calls.size());
        EXPECT_EQ("HAEnvPathInit", calls[0].name);
        EXPECT_EQ(p.name, calls[1].name);
        EXPECT_EQ(p.args, calls[1].args);
        EXPECT_FALSE(closedlib::IsMapped(kHaLibraryPath));
        EXPECT_EQ(0, gHADLHandleRef);
    }
}

TEST_F(HaTest, TheLibrarysOwnCallsStayInTheLibrary)
{
    // The proxies carry the library's names, but the program does not
    // export them (it exports its other functions).
    for (const char *name : {"HAGetHeartbeatIF", "VEXADrbdNameGet", "VEXAHASpaceCreate", "VEXAHASpaceDelete",
                             "VEXAHASpaceExpandResize", "VEXAHADumpDiskConf", "VEXAHAGetPartitionSize"}) {
        SCOPED_TRACE(name);
        // The search for a name starts with the program, so an exported proxy could catch the
        // library's call to its own function and send it through a second load.
        EXPECT_EQ(nullptr, dlsym(RTLD_DEFAULT, name));
    }
    EXPECT_NE(nullptr, dlsym(RTLD_DEFAULT, "VEXAHAIsRunning"));

    // The library's create asks its own name lookup: one load, one set-up.
    closedlib::InstallHaLibrary();
    HaOn();
    int space = 0;
    EXPECT_EQ(0, VEXAHASpaceCreate(Space(space), "/dev/md2"));
    // A second HAEnvPathInit in this list would mean that the inner lookup had gone through the
    // program's proxy.
    EXPECT_EQ((std::vector<std::string>{"HAEnvPathInit", "VEXAHASpaceCreate", "VEXADrbdNameGet"}),
              closedlib::HaCallNames());
}

TEST_F(HaTest, BufferFillingProxiesHandTheLibrarysText)
{
    closedlib::InstallHaLibrary();
    HaOn();
    closedlib::SetHaAnswer("HAGetHeartbeatIF.out", "eth1");
    closedlib::SetHaAnswer("VEXADrbdNameGet.out", "/dev/drbd3");
    char ifname[16] = "";
    EXPECT_EQ(0, HAGetHeartbeatIF(ifname, sizeof(ifname)));
    EXPECT_STREQ("eth1", ifname);
    int space = 0;
    char device[128] = "";
    EXPECT_EQ(0, VEXADrbdNameGet(Space(space), device, sizeof(device)));
    EXPECT_STREQ("/dev/drbd3", device);
    // This is the largest 64-bit value, 2^64 - 1. It has to arrive whole, neither cut to a smaller
    // type nor taken for an error of -1.
    closedlib::SetHaAnswer("VEXAHAGetPartitionSize.ret", "18446744073709551615");
    EXPECT_EQ(UINT64_MAX, VEXAHAGetPartitionSize("/dev/sdb", 2));
}

TEST_F(HaTest, OuterUserKeepsTheLibraryLoaded)
{
    closedlib::InstallHaLibrary();
    HaOn();
    ASSERT_EQ(0, VEXAHADlInit());
    // The second init only adds a user; the handle and the set-up of the first are used again.
    ASSERT_EQ(0, VEXAHADlInit());
    EXPECT_EQ(2, gHADLHandleRef);
    void *fp = nullptr;
    // A successful lookup is a user too, so the count goes from 2 to 3 and the close below brings
    // it back to 2. The function pointer may be used only while the library stays loaded.
    ASSERT_EQ(0, VEXAHADlGetFP("VEXAHASpaceDelete", &fp));
    EXPECT_NE(nullptr, fp);
    VEXAHADlClose();
    // The proxy takes its own user and drops it again, 2 to 3 to 2, so the library stays mapped
    // for the outer users.
    EXPECT_EQ(0, VEXAHASpaceDelete(nullptr));
    EXPECT_TRUE(closedlib::IsMapped(kHaLibraryPath));
    EXPECT_EQ(2, gHADLHandleRef);
    // The count goes from 2 to 1 here and the library must stay. The next close reaches 0 and
    // unloads it.
    VEXAHADlClose();
    EXPECT_TRUE(closedlib::IsMapped(kHaLibraryPath));
    VEXAHADlClose();
    EXPECT_FALSE(closedlib::IsMapped(kHaLibraryPath));
    EXPECT_EQ(nullptr, gHADLHandle);
    // Loaded and set up once for all of it.
    EXPECT_EQ((std::vector<std::string>{"HAEnvPathInit", "VEXAHASpaceDelete"}), closedlib::HaCallNames());

    // A closing without user is nothing to do.
    app.ClearLog();
    VEXAHADlClose();
    EXPECT_EQ(0, gHADLHandleRef);
    EXPECT_TRUE(app.LogLines().empty());
}

TEST_F(HaTest, NegativeUserCountIsReset)
{
    closedlib::InstallHaLibrary();
    HaOn();
    // Sets the shared count directly, as no balanced sequence of calls can reach a negative value.
    // The close must put it at 0 and not count on down to -4.
    gHADLHandleRef = -3;
    VEXAHADlClose();
    EXPECT_EQ(0, gHADLHandleRef);
    EXPECT_TRUE(app.Logged("gHADLHandleRef < 0."));
    app.ClearLog();
    // Init has to reset the count before it adds its user: -1 becomes 0 and then 1. Adding to -1
    // would give 0 with the library loaded, and a later close could not match it.
    gHADLHandleRef = -1;
    ASSERT_EQ(0, VEXAHADlInit());
    EXPECT_EQ(1, gHADLHandleRef);
    EXPECT_TRUE(app.Logged("gHADLHandleRef < 0."));
    VEXAHADlClose();
}

TEST_F(HaTest, LibraryThatCannotBeSetUpIsClosedAgain)
{
    struct Case {
        const char *name = {};
        bool install = true;
        closedlib::HaVariant variant = closedlib::HaVariant::Full;
        const char *initAnswer = "0";
        const char *logged = {};
    } cases[] = {
        {.name = "missing library", .install = false, .logged = "Failed to dlopen."},
        {.name = "no set-up entry", .variant = closedlib::HaVariant::WithoutEnvInit, .logged = "Failed to dlsym: "},
        {.name = "set-up fails", .initAnswer = "-1", .logged = "Failed to HAEnvPathInit."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The library of the previous row would otherwise still be there for a row that installs
        // none.
        unlink(kHaLibraryPath);
        if (c.install) {
            closedlib::InstallHaLibrary(c.variant);
        }
        HaOn();
        closedlib::ClearCalls();
        closedlib::SetHaAnswer("HAEnvPathInit.ret", c.initAnswer);
        // The lookup's failure message is the same in all rows, so an old one would satisfy the
        // check below.
        app.ClearLog();
        EXPECT_EQ(-1, VEXAHADlInit());
        EXPECT_TRUE(app.Logged(c.logged));
        EXPECT_EQ(nullptr, gHADLHandle);
        EXPECT_EQ(0, gHADLHandleRef);
        EXPECT_FALSE(closedlib::IsMapped(kHaLibraryPath));
        void *fp = nullptr;
        // With no library loaded, the lookup tries the init itself, meets the same failure and
        // logs it with the name of the function that was wanted.
        EXPECT_EQ(-1, VEXAHADlGetFP("VEXAHASpaceDelete", &fp));
        EXPECT_TRUE(app.Logged("Failed to VEXAHADlGetFP: VEXAHASpaceDelete."));
        EXPECT_EQ(-1, VEXAHASpaceDelete(nullptr));
        EXPECT_EQ(0u, VEXAHAGetPartitionSize("/dev/sdb", 3));
    }
    // Once the set-up works, the next user loads the library afresh.
    closedlib::InstallHaLibrary();
    closedlib::ClearCalls();
    // The last row left the set-up answering -1, which would make this init fail as well.
    closedlib::SetHaAnswer("HAEnvPathInit.ret", "0");
    ASSERT_EQ(0, VEXAHADlInit());
    EXPECT_EQ((std::vector<std::string>{"HAEnvPathInit"}), closedlib::HaCallNames());
    VEXAHADlClose();
}

TEST_F(HaTest, MissingFunctionLetsTheLibraryGo)
{
    closedlib::InstallHaLibrary(closedlib::HaVariant::EnvInitOnly);
    HaOn();
    int space = 0;
    char buf[128] = "";
    for (const ProxyCase &p : Proxies(space, buf)) {
        SCOPED_TRACE(p.name);
        // The proxy turns a missing function into its own failure value and still closes, so the
        // load made for the lookup does not stay behind.
        EXPECT_EQ(p.failure, p.call());
        EXPECT_EQ(0, gHADLHandleRef);
        EXPECT_FALSE(closedlib::IsMapped(kHaLibraryPath));
    }
    // The lookup itself succeeds with no function.
    void *fp = &space;
    ASSERT_EQ(0, VEXAHADlGetFP("VEXAHASpaceDelete", &fp));
    EXPECT_EQ(nullptr, fp);
    // The lookup returned 0 and so counts as a user even without a function. Without this close
    // the fixture's check of the count would fail.
    VEXAHADlClose();
}

TEST_F(HaTest, LookupRefusesMissingArguments)
{
    // Clearing the code before a call makes sure that the bad-argument code seen afterwards comes
    // from that call.
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXAHADlGetFP("VEXAHASpaceDelete", nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("Failed to VEXAHADlGetFP: VEXAHASpaceDelete."));
    int nice = 0;
    VLIBCErrorCodeSet(0);
    // This function answers 1 for success and 0 for failure, unlike the loader functions with
    // their 0 and -1, so a missing pointer gives 0 here.
    EXPECT_EQ(0, VEXAHAGetPriority(&nice, nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(0, VEXAHAGetPriority(nullptr, &nice));
}

// The process's own priorities, and its name, for one test.
class Priorities {
public:
    // Changes the running process itself, so at most one object should live at a time. The name is
    // saved before it is replaced. The I/O priority goes through syscall because glibc has no
    // wrapper; the 1 says that the id is a process.
    explicit Priorities(const char *name)
    {
        prctl(PR_GET_NAME, savedName_);
        prctl(PR_SET_NAME, name);
        setpriority(PRIO_PROCESS, 0, kNice);
        syscall(SYS_ioprio_set, 1, getpid(), kIoprio);
    }
    // Only the name was saved. Both priorities go back to 0, whatever they were before, and
    // lowering the nice value from 3 needs the right to raise a process's priority.
    ~Priorities()
    {
        prctl(PR_SET_NAME, savedName_);
        setpriority(PRIO_PROCESS, 0, 0);
        syscall(SYS_ioprio_set, 1, getpid(), 0);
    }
    static constexpr int kNice = 3;
    // The class sits above bit 13 and the level below it: 2 * 8192 + 4 = 16388.
    static constexpr long kIoprio = (2 << 13) | 4; // best effort, level 4

private:
    char savedName_[32] = "";
};

// The process runs at the priorities Priorities gave it.
void ExpectOwnPriorities()
{
    int nice = 0;
    int ioprio = 0;
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(1, VEXAHAGetPriority(&nice, &ioprio));
    EXPECT_EQ(Priorities::kNice, nice);
    EXPECT_EQ(Priorities::kIoprio, ioprio);
}

TEST_F(HaTest, StorageHandlersRunHaCallsBoosted)
{
    struct Case {
        const char *name = {};
        const char *process = {};
        // Names are compared after the cut to 15 characters: "storagehandler.cgi" becomes
        // "storagehandler." with its dot, so the 14 characters of "storagehandler" do not match.
        bool handler = {};
    } cases[] = {
        {.name = "pool handler", .process = "poolhandler.cgi", .handler = true},
        {.name = "iSCSI page", .process = "iscsi.cgi", .handler = true},
        // The process table keeps the first 15 characters of a name.
        {.name = "iSCSI handler", .process = "iscsihandler.cgi", .handler = true},
        {.name = "spare handler", .process = "sparehandler.cgi", .handler = true},
        {.name = "storage handler", .process = "storagehandler.cgi", .handler = true},
        {.name = "volume handler", .process = "volumehandler.cgi", .handler = true},
        {.name = "a shorter cut of a long handler's name", .process = "storagehandler", .handler = false},
        {.name = "only a prefix of a handler's name", .process = "poolhandler", .handler = false},
        {.name = "another program", .process = "vexaupdate", .handler = false},
    };
    closedlib::InstallHaLibrary();
    HaOn();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one round of the loop, so the name and the priorities are reset before the
        // next row.
        const Priorities own(c.process);
        EXPECT_EQ(c.handler ? 1 : 0, VEXAHAIsStorageHandler());
        // The priorities must come back after a failing call just as after a successful one.
        for (const char *ret : {"0", "-1"}) {
            closedlib::ClearCalls();
            closedlib::SetHaAnswer("VEXAHASpaceDelete.ret", ret);
            EXPECT_EQ(std::stoi(ret), VEXAHASpaceDelete(nullptr));
            const std::vector<closedlib::LibraryCall> calls = closedlib::HaCalls();
            ASSERT_EQ(2u, calls.size());
            // Call 0 is the set-up and call 1 the delete. The double recorded the priorities at
            // the moment of the call, so this looks inside the boost while ExpectOwnPriorities
            // looks after it.
            EXPECT_EQ(c.handler ? int{VEXA_HA_BOOST_NICE} : Priorities::kNice, calls[1].nice);
            EXPECT_EQ(c.handler ? long{VEXA_HA_BOOST_IOPRIO} : Priorities::kIoprio, calls[1].ioprio);
            ExpectOwnPriorities();
        }
    }
}

TEST_F(HaTest, HandlerGetsItsPrioritiesBackWhenTheFunctionIsMissing)
{
    closedlib::InstallHaLibrary(closedlib::HaVariant::EnvInitOnly);
    HaOn();
    const Priorities own("poolhandler.cgi");
    EXPECT_EQ(-1, VEXAHASpaceDelete(nullptr));
    // The set-up ran boosted; the priorities are the handler's again.
    const std::vector<closedlib::LibraryCall> calls = closedlib::HaCalls();
    ASSERT_EQ(1u, calls.size());
    // The set-up belongs to the load, so the boost must begin before the library is loaded and not
    // just around the function that is wanted.
    EXPECT_EQ(VEXA_HA_BOOST_NICE, calls[0].nice);
    ExpectOwnPriorities();
}

TEST_F(HaTest, NoHandlerWithoutHa)
{
    Settings("", "");
    // The name fits a handler exactly, so the 0 can come only from HA not being supported in the
    // empty files.
    const Priorities own("poolhandler.cgi");
    EXPECT_EQ(0, VEXAHAIsStorageHandler());
}

} // namespace
