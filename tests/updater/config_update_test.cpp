// The configuration-update runner, its tables and the -c mode.
#include <string>
#include <vector>

#include "appliance_test.h"
#include "updt/config_update.h"
#include "vexa/service.h"
#include "vexa/share.h"
#include "vlibc/lock.h"

namespace {

using vexasim::Appliance;

// ---- the reader of the event and the recorded build ----

using OrigInfoTest = vexasim::ApplianceTest;

// The event name must match exactly: a trailing blank, a capital letter or an empty string gives
// -1. Accepted names map to 1 through 5 in boot order, with "all" as 5, the numbers the step
// tables use.
TEST_F(OrigInfoTest, EventNames)
{
    // There is no small fix number here, and the accepted events still return 0, since only the
    // build is required.
    Appliance::WriteFile("/tmp/VERSION", "buildnumber=\"4401\"\n");
    struct Case {
        const char *event;
        int result;
        int parsed;
    } cases[] = {
        {"before_network_start", 0, 1},
        {"before_space_assemble", 0, 2},
        {"before_scemd_start", 0, 3},
        {"before_service_start", 0, 4},
        {"all", 0, 5},
        {"before_service_start ", -1, 0},
        {"Before_service_start", -1, 0},
        {"", -1, 0},
    };
    for (const Case &c : cases) {
        CONFIG_UPDATE_INFO info{};
        EXPECT_EQ(c.result, ConfigUpdateGetOrigInfo("/tmp/VERSION", c.event, &info)) << "[" << c.event << "]";
        if (c.result == 0) {
            EXPECT_EQ(c.parsed, info.event) << c.event;
            EXPECT_EQ(4401, info.build);
        } else {
            EXPECT_TRUE(app.Logged(std::string("bad parameters: ") + c.event));
        }
    }
    CONFIG_UPDATE_INFO info{};
    EXPECT_EQ(-1, ConfigUpdateGetOrigInfo(nullptr, "all", &info));
    EXPECT_EQ(-1, ConfigUpdateGetOrigInfo("/tmp/VERSION", nullptr, &info));
    EXPECT_EQ(-1, ConfigUpdateGetOrigInfo("/tmp/VERSION", "all", nullptr));
    EXPECT_TRUE(app.Logged("bad parameters"));
}

TEST_F(OrigInfoTest, BuildAndSmallFixNumbers)
{
    // A missing small fix number is reported as -1 and still succeeds. A missing, zero, negative
    // or non-numeric build fails the call. In the failing rows build and smallfix are only
    // fillers, which the loop does not compare.
    struct Case {
        const char *name;
        const char *file; // nullptr: no file
        int result;
        int build;
        int smallfix;
        const char *logged;
    } cases[] = {
        {"both", "majorversion=\"4\"\nbuildnumber=\"3798\"\nsmallfixnumber=\"2\"\n", 0, 3798, 2,
         "Original info before upgrade, krmversion: 3798, smallfixnumber: 2, event: all"},
        {"no small fix", "buildnumber=4000\n", 0, 4000, -1,
         "Original info before upgrade, krmversion: 4000, smallfixnumber: -1, event: all"},
        {"no build", "majorversion=\"4\"\n", -1, 0, 0, "failed to get buildnumber from /tmp/VERSION"},
        {"build 0", "buildnumber=\"0\"\n", -1, 0, 0, "bad original version number: 0, event: all"},
        {"build not a number", "buildnumber=\"abc\"\n", -1, 0, 0, "bad original version number: abc, event: all"},
        {"negative build", "buildnumber=\"-5\"\n", -1, 0, 0, "bad original version number: -5, event: all"},
        {"no file", nullptr, -1, 0, 0, "failed to get buildnumber from /tmp/VERSION"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the "no file" row would read the VERSION left by the row before it.
        unlink("/tmp/VERSION");
        if (c.file) {
            Appliance::WriteFile("/tmp/VERSION", c.file);
        }
        // "no build" and "no file" expect the same message, so a log kept between rows would let
        // the second pass on the first one's line.
        app.ClearLog();
        CONFIG_UPDATE_INFO info{};
        ASSERT_EQ(c.result, ConfigUpdateGetOrigInfo("/tmp/VERSION", "all", &info));
        EXPECT_TRUE(app.Logged(c.logged));
        if (c.result == 0) {
            EXPECT_EQ(c.build, info.build);
            EXPECT_EQ(c.smallfix, info.smallfix);
            EXPECT_EQ(CONFIG_UPDATE_EVENT_ALL, info.event);
        }
    }
}

// ---- the runner, on tables of recording steps ----

std::vector<int> gRan;
// Numbers of the steps that should return -1. gRan collects the numbers of the steps that ran, in
// order.
std::vector<int> gFailing;

// A table step takes no arguments, so its number is built into the function itself. It is recorded
// before the failure is decided, so a failing step also appears in gRan.
template <int N> int RecordingStep()
{
    gRan.push_back(N);
    for (int f : gFailing) {
        if (f == N) {
            return -1;
        }
    }
    return 0;
}

// Rows hold build, step and event. The builds are out of order on purpose of the walk: 3000 before
// 2000 shows that a row that does not apply is skipped, not taken as the end. The null step is the
// end, so step 7 behind it must never run.
const CONFIG_UPDATE_STEP kTestTable[] = {
    {0, RecordingStep<0>, 4},    {0, RecordingStep<1>, 1},    {3000, RecordingStep<2>, 4}, {2000, RecordingStep<3>, 4},
    {4401, RecordingStep<4>, 4}, {4401, RecordingStep<5>, 1}, {5000, RecordingStep<6>, 2}, {0, nullptr, 5},
    {9999, RecordingStep<7>, 4},
};

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both lists are globals and would carry over between tests run in one process.
        gRan.clear();
        gFailing.clear();
    }
};

TEST_F(RunnerTest, RowsThatApply)
{
    // A row applies when its build is 0 or not below the recorded one, and its event is the
    // requested one or the request is 5. Build 2001 at event 4 runs step 0 (build 0), step 2
    // (3000) and step 4 (4401), but not step 3 (2000). Build 2000 still includes step 3, so the
    // limit is inclusive.
    struct Case {
        uint32_t build;
        int event;
        std::vector<int> ran;
    } cases[] = {
        {4401, 4, {0, 4}},
        {4401, 1, {1, 5}},
        {4401, 5, {0, 1, 4, 5, 6}},
        {2000, 5, {0, 1, 2, 3, 4, 5, 6}},
        {2001, 4, {0, 2, 4}},
        {4402, 2, {6}},
        {1, 3, {}},
        {5001, 5, {0, 1}},
        // The comparison is unsigned: a huge recorded build passes no versioned row.
        {0x80000000u, 5, {0, 1}},
    };
    for (const Case &c : cases) {
        gRan.clear();
        // The result is 0 even when no row applies, as with build 1 at event 3.
        EXPECT_EQ(0, ConfigUpdateRunSteps(c.build, c.event, kTestTable));
        EXPECT_EQ(c.ran, gRan) << "build " << c.build << " event " << c.event;
    }
}

TEST_F(RunnerTest, AFailingStepDoesNotStopTheWalk)
{
    // Build 2000 with event 5 selects all seven steps. Steps 5 and 6 succeed after the last
    // failure, yet the result must stay -1.
    gFailing = {0, 4};
    EXPECT_EQ(-1, ConfigUpdateRunSteps(2000, 5, kTestTable));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5, 6}), gRan);
    EXPECT_EQ(-1, ConfigUpdateRunSteps(2000, 5, nullptr));
}

using RunnerLogTest = vexasim::ApplianceTest;

TEST_F(RunnerLogTest, VersionedStepsAreLoggedAndFailuresNamed)
{
    // This fixture does not clear the step lists, unlike RunnerTest, so they are reset by hand.
    gRan.clear();
    gFailing = {0, 4};
    EXPECT_EQ(-1, ConfigUpdateRunSteps(4401, 4, kTestTable));
    EXPECT_TRUE(app.Logged("update config for version: 4401"));
    EXPECT_TRUE(app.Logged("failed to exec 4401"));
    EXPECT_TRUE(app.Logged("failed to update config for version: 4401"));
    // Step 0 ran and failed as well, so a build 0 row leaves no such line even on failure.
    EXPECT_FALSE(app.Logged("update config for version: 0"));
}

// What a step saw when it asked the service engine for shares.
int gMusicAvailable = -1;
// Both start at -1, which is neither of the expected answers 0 and 1, so a step that never ran
// cannot pass.
int gLockedAvailable = -1;

// The answers are kept for the test to judge, because what counts is what the engine knows while
// the step runs.
int ShareAskingStep()
{
    gMusicAvailable = VLIBServiceResourceCheck(VEXA_SERVICE_RESOURCE_SHARE, "music");
    gLockedAvailable = VLIBServiceResourceCheck(VEXA_SERVICE_RESOURCE_SHARE, "vault");
    return 0;
}

const CONFIG_UPDATE_STEP kShareTable[] = {
    {0, ShareAskingStep, 4},
    {0, nullptr, 5},
};

TEST_F(RunnerLogTest, StepsAskTheServiceEngineAboutStoredShares)
{
    Appliance::MakeDirs("/usr/vexa/etc");
    VEXA_SHARE_DB *db = VEXAShareDBOpen();
    ASSERT_NE(nullptr, db);
    // The share records only point at these arrays, so they must stay alive until the records are
    // stored.
    char music[] = "music", musicPath[] = "/volume1/music", vault[] = "vault", vaultPath[] = "/volume1/vault";
    VEXA_SHARE shares[2] = {};
    shares[0].szName = music;
    shares[0].szPath = musicPath;
    shares[1].szName = vault;
    shares[1].szPath = vaultPath;
    // "vault" is stored like "music" but locked, so it must be reported as unavailable although
    // the database knows it.
    shares[1].status = VEXA_SHARE_STATUS_ENCRYPTED | VEXA_SHARE_STATUS_LOCKED;
    for (const VEXA_SHARE &share : shares) {
        ASSERT_EQ(0, VEXAShareDBSet(db, nullptr, &share));
    }
    ASSERT_EQ(0, VEXAShareDBClose(db));

    // Before the runner, the engine knows no shares.
    VLIBServiceShareAvailableSet(nullptr);
    // This 0 shows that the later 1 comes from the runner loading the stored shares, not from
    // earlier state.
    EXPECT_EQ(0, VLIBServiceResourceCheck(VEXA_SERVICE_RESOURCE_SHARE, "music"));
    EXPECT_EQ(0, ConfigUpdateRunSteps(4401, 4, kShareTable));
    EXPECT_EQ(1, gMusicAvailable);
    EXPECT_EQ(0, gLockedAvailable);
    // The engine's share list belongs to the process, so it is emptied again for whatever runs
    // next.
    VLIBServiceShareAvailableSet(nullptr);
    VLIBCFileUnlockAll();
}

} // namespace
