// The service engine in the appliance: the walks over the requirements, the
// conflicts of a set, the resource checks with the share test of a library
// above, the actions on init jobs that services share, and starting,
// stopping, pausing and resuming services as wholes.
#include <string>

#include "service_fixture.h"
#include "vexa/service.h"
#include "vexa/servicecfg.h"
#include "vlibc/error_state.h"

namespace {

using namespace servicetest;
using vexasim::Appliance;
using Lines = std::vector<std::string>;

// The share test a library above would install: "music" and "photo" exist,
// "photo" is locked.
int TestShareAvailable(const char *szShare)
{
    // Any name but "music" gives 0, so a locked share and one that does not exist, such as
    // "video", look the same to the engine.
    return std::string(szShare) == "music" ? 1 : 0;
}

// Fixture for the engine tests: a fake initctl, the service store, a mount table with one data
// volume, and a share test. A test writes service files, sets the states of their jobs, calls the
// engine, and then compares the commands given to the init tools and the files left in the store.
class ServiceTest : public vexasim::ApplianceTest {
protected:
    ServiceTest()
    {
        vexasim::InstallInitctl();
        Appliance::MakeDirs(kStore);
        // Only "/" and "/volume1" are mounted, so "volume1" stands for a volume that is there and
        // "volume2" for a missing one.
        app.SetProcFile("/proc/mounts", "/dev/md0 / ext4 rw 0 0\n/dev/vg1/volume_1 /volume1 ext4 rw 0 0\n");
        // The share test is one setting for the whole process. Setting it returns the one before,
        // which the destructor puts back so that it does not leak into later tests.
        previous_ = VLIBServiceShareAvailableSet(TestShareAvailable);
    }
    ~ServiceTest() override { VLIBServiceShareAvailableSet(previous_); }

    static int Status(const char *service)
    {
        // Preset to -1, which stays as the result if the call fails without writing. The check is
        // an EXPECT because an ASSERT cannot be used in a function that returns a value.
        int status = -1;
        EXPECT_EQ(0, VLIBServiceStatusGet(service, &status)) << service;
        return status;
    }

    // The init-tool commands that changed a job, without the status calls.
    static Lines Changes()
    {
        Lines lines;
        for (const std::string &call : vexasim::InitJobCalls()) {
            // Drops "initctl status web" by its beginning and "sysv cups status" by the word after
            // the job. The second test matches " status" anywhere, so a job whose name begins with
            // "status" would vanish from the result as well.
            if (call.rfind("initctl status", 0) != 0 && call.find(" status") == std::string::npos) {
                lines.push_back(call);
            }
        }
        return lines;
    }

private:
    VEXA_SERVICE_SHARE_AVAILABLE_FN previous_ = nullptr;
};

// ---- Walks ------------------------------------------------------------------

TEST_F(ServiceTest, TraversalsInBothDirections)
{
    WriteService({.name = "A", .upstart = {"a"}, .required = {"B", "C"}});
    WriteService({.name = "B", .upstart = {"b"}, .required = {"C"}});
    WriteService({.name = "C", .upstart = {"c"}});
    WriteService({.name = "D", .upstart = {"d"}, .required = {"A"}});

    // C comes first because B requires it, and it is listed once although A requires it too. The
    // service that was asked for is not in its own list, so the result is the order in which the
    // requirements can be started.
    vlibc::OwnedList list = NewList();
    ASSERT_EQ(0, VLIBServiceTraversal("A", list.ptr()));
    EXPECT_EQ((Names{"C", "B"}), Items(list.get()));

    // The opposite direction gives an order for stopping: D needs A, A needs B, and each of them
    // goes before what it needs.
    list = NewList();
    ASSERT_EQ(0, VLIBServiceReverseTraversal("C", list.ptr()));
    EXPECT_EQ((Names{"D", "A", "B"}), Items(list.get())) << "each after the services that depend on it";

    // B counts as visited because the list already holds it. C is still added, since A requires it
    // directly and not just through B.
    list = ListOf({"B"});
    ASSERT_EQ(0, VLIBServiceTraversal("A", list.ptr()));
    EXPECT_EQ((Names{"B", "C"}), Items(list.get())) << "a name already in the list is not walked again";

    // A service without requirements is a success with an empty list, not an error.
    list = NewList();
    ASSERT_EQ(0, VLIBServiceTraversal("C", list.ptr()));
    EXPECT_EQ(Names{}, Items(list.get()));
}

TEST_F(ServiceTest, ACycleHandsBackItsPath)
{
    // A and B require each other, and S requires itself, which is the shortest cycle.
    WriteService({.name = "A", .upstart = {"a"}, .required = {"B"}});
    WriteService({.name = "B", .upstart = {"b"}, .required = {"A"}});
    WriteService({.name = "S", .upstart = {"s"}, .required = {"S"}});
    struct Case {
        const char *service = {};
        bool reverse = {};
        Names path;
    } cases[] = {
        {.service = "A", .reverse = false, .path = {"A", "B"}},
        {.service = "B", .reverse = true, .path = {"B", "A"}},
        {.service = "S", .reverse = false, .path = {"S"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.service);
        // The list starts with a foreign name to show that on a cycle the path replaces the
        // contents instead of being added to them. The path begins with the service that was asked
        // for and names no service twice.
        vlibc::OwnedList list = ListOf({"unrelated"});
        EXPECT_EQ(-1, c.reverse ? VLIBServiceReverseTraversal(c.service, list.ptr())
                                : VLIBServiceTraversal(c.service, list.ptr()));
        EXPECT_EQ(VEXA_ERR_SERVICE_CYCLE, VLIBCErrorCodeGet());
        EXPECT_EQ(c.path, Items(list.get()));
    }
}

TEST_F(ServiceTest, ARequirementWithoutAFileEndsTheWalk)
{
    WriteService({.name = "A", .upstart = {"a"}, .required = {"ghost"}});
    // A name that leads out of the store is refused as a bad argument, unlike "ghost", which is a
    // proper name and just has no file.
    WriteService({.name = "E", .upstart = {"e"}, .required = {"../outside"}});
    vlibc::OwnedList list = NewList();
    EXPECT_EQ(-1, VLIBServiceTraversal("A", list.ptr()));
    EXPECT_EQ(VEXA_ERR_SERVICECFG_NO_FILE, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VLIBServiceTraversal("E", list.ptr()));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(ServiceTest, ConflictsOfASet)
{
    // Y is a conflict of both services and is expected once, at the place where A first names it.
    WriteService({.name = "A", .upstart = {"a"}, .required = {"B"}, .conflict = {"X", "Y"}});
    WriteService({.name = "B", .upstart = {"b"}, .conflict = {"Y", "Z"}});
    vlibc::OwnedList set = ListOf({"A", "B"});
    vlibc::OwnedList conflicts = NewList();
    ASSERT_EQ(0, VLIBServiceConflictServGet(set.get(), conflicts.ptr()));
    EXPECT_EQ((Names{"X", "Y", "Z"}), Items(conflicts.get()));

    // A requires B and B conflicts with A: A can never start.
    WriteService({.name = "A", .upstart = {"a"}, .required = {"B"}});
    // B's conflict with A counts even though A is the service asked for and not one of its
    // requirements: the set that is checked contains both.
    WriteService({.name = "B", .upstart = {"b"}, .conflict = {"A", "Z"}});
    vlibc::OwnedList required = NewList();
    conflicts = NewList();
    // The message goes to standard output and not to the log, so the capture has to begin before
    // the call.
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, VLIBServicecfgDependencyGet("A", required.ptr(), conflicts.ptr()));
    EXPECT_EQ("conflict and dependency error\n", testing::internal::GetCapturedStdout());
    EXPECT_EQ(VEXA_ERR_SERVICE_CONFLICT_IN_SET, VLIBCErrorCodeGet());
    // On this failure the list holds the conflicts that lie inside the set. Z, which B also names,
    // is not among them.
    EXPECT_EQ((Names{"A"}), Items(conflicts.get()));
}

TEST_F(ServiceTest, StartDataOfAService)
{
    WriteService({.name = "A", .upstart = {"a"}, .required = {"B"}, .conflict = {"X"}, .volume = {"volume1"}});
    WriteService({.name = "B", .upstart = {"b"}, .conflict = {"Y"}, .share = {"music"}});
    vlibc::OwnedList required = NewList();
    vlibc::OwnedList conflicts = NewList();
    // The conflicts of the requirement come before the service's own, Y from B and then X from A,
    // because the set is walked with B ahead of A.
    ASSERT_EQ(0, VLIBServicecfgDependencyGet("A", required.ptr(), conflicts.ptr()));
    EXPECT_EQ((Names{"B"}), Items(required.get()));
    EXPECT_EQ((Names{"Y", "X"}), Items(conflicts.get()));

    // Only B is rewritten while A keeps its file with a mounted volume, so a failure shows that
    // the resources of the requirements are checked too.
    struct Case {
        const char *name = {};
        Service b;
    } cases[] = {
        {.name = "a custom reason", .b = {.name = "B", .upstart = {"b"}, .custom = {"domain join"}}},
        {.name = "a volume not mounted", .b = {.name = "B", .upstart = {"b"}, .volume = {"volume2"}}},
        {.name = "a share not available", .b = {.name = "B", .upstart = {"b"}, .share = {"photo"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteService(c.b);
        // Fresh lists for each case: a walk takes names already in its list as visited, so B left
        // over from an earlier case would not be walked.
        required = NewList();
        conflicts = NewList();
        EXPECT_EQ(-1, VLIBServicecfgDependencyGet("A", required.ptr(), conflicts.ptr()));
        EXPECT_EQ(VEXA_ERR_SERVICE_RESOURCE, VLIBCErrorCodeGet());
    }
}

TEST_F(ServiceTest, ConflictClosure)
{
    // A brings in X directly and Y through its requirement B. W conflicts with nothing, but it
    // requires Y and so cannot stay when Y goes.
    WriteService({.name = "A", .upstart = {"a"}, .required = {"B"}, .conflict = {"X"}});
    WriteService({.name = "B", .upstart = {"b"}, .conflict = {"Y"}});
    WriteService({.name = "X", .upstart = {"x"}});
    WriteService({.name = "Y", .upstart = {"y"}});
    WriteService({.name = "W", .upstart = {"w"}, .required = {"Y"}});
    vlibc::OwnedList list = NewList();
    ASSERT_EQ(0, VLIBServiceConflictClosureGet("A", list.ptr()));
    // W stands before Y, which it depends on, so the list can be stopped from front to back.
    EXPECT_EQ((Names{"W", "Y", "X"}), Items(list.get()));
}

// ---- Resources --------------------------------------------------------------

TEST_F(ServiceTest, ResourceCheck)
{
    // A case names only what differs from "not available, no error code". The locked share and the
    // custom reason are plain negative answers that record no code, while a volume that is not
    // mounted records one.
    struct Case {
        const char *name = {};
        int type = {};
        const char *resource = {};
        int available = {};
        int code = {}; // recorded when not available
    } cases[] = {
        {.name = "volume by name", .type = VEXA_SERVICE_RESOURCE_VOLUME, .resource = "volume1", .available = 1},
        {.name = "volume by path", .type = VEXA_SERVICE_RESOURCE_VOLUME, .resource = "/volume1", .available = 1},
        {.name = "volume not mounted",
         .type = VEXA_SERVICE_RESOURCE_VOLUME,
         .resource = "volume2",
         .code = VEXA_ERR_SERVICE_VOLUME_NOT_MOUNTED},
        {.name = "a folder that is no mount point",
         .type = VEXA_SERVICE_RESOURCE_VOLUME,
         .resource = "/volume1/music",
         .code = VEXA_ERR_SERVICE_VOLUME_NOT_MOUNTED},
        {.name = "share", .type = VEXA_SERVICE_RESOURCE_SHARE, .resource = "music", .available = 1},
        {.name = "share not available", .type = VEXA_SERVICE_RESOURCE_SHARE, .resource = "photo"},
        {.name = "custom", .type = VEXA_SERVICE_RESOURCE_CUSTOM, .resource = "anything"},
        {.name = "unknown type", .type = 0x4, .resource = "volume1", .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "no name", .type = VEXA_SERVICE_RESOURCE_VOLUME, .resource = nullptr, .code = VLIBC_ERR_BAD_ARGUMENT},
    };
    // The folder has to exist, so that its case fails because it is no mount point and not because
    // the path is missing.
    Appliance::MakeDirs("/volume1/music");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, as a successful check is expected to leave no code and must not
        // show the one of the case before.
        VLIBCErrorCodeSet(VLIBC_ERR_NONE);
        EXPECT_EQ(c.available, VLIBServiceResourceCheck(c.type, c.resource));
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
    }
}

TEST_F(ServiceTest, WithoutAShareTestNoShareIsFound)
{
    // With no share test installed, even "music" is reported as not available, and the log tells
    // why.
    VLIBServiceShareAvailableSet(nullptr);
    EXPECT_EQ(0, VLIBServiceResourceCheck(VEXA_SERVICE_RESOURCE_SHARE, "music"));
    EXPECT_TRUE(app.Logged("no share lookup for share [music]"));
    // The setter hands back what was set before: nothing after the removal above, then the
    // function that this line has just installed.
    EXPECT_EQ(nullptr, VLIBServiceShareAvailableSet(TestShareAvailable));
    EXPECT_EQ(TestShareAvailable, VLIBServiceShareAvailableSet(TestShareAvailable));
}

TEST_F(ServiceTest, ResourcesOfASet)
{
    // "volume2" is needed by both services and must be reported once. "volume1" and "music" are
    // available and must not be reported.
    WriteService({.name = "A", .upstart = {"a"}, .volume = {"volume1", "volume2"}, .custom = {"join"}});
    WriteService({.name = "B", .upstart = {"b"}, .volume = {"volume2"}, .share = {"music", "photo", "video"}});
    vlibc::OwnedList set = ListOf({"A", "B"});
    // With the full mask the result is grouped by kind, not by service: A's custom reason "join"
    // comes after the shares of B. The return value is 1 when nothing is missing, 0 when something
    // is, and -1 for a mask the walk does not accept.
    struct Case {
        const char *name = {};
        int mask = {};
        int ret = {};
        Names unavailable;
    } cases[] = {
        {.name = "everything",
         .mask = VEXA_SERVICE_RESOURCE_ALL,
         .ret = 0,
         .unavailable = {"volume2", "photo", "video", "join"}},
        {.name = "volumes", .mask = VEXA_SERVICE_RESOURCE_VOLUME, .ret = 0, .unavailable = {"volume2"}},
        {.name = "shares", .mask = VEXA_SERVICE_RESOURCE_SHARE, .ret = 0, .unavailable = {"photo", "video"}},
        {.name = "nothing asked", .mask = 0, .ret = 1, .unavailable = {}},
        {.name = "a bit without resources", .mask = 0x4, .ret = -1, .unavailable = {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vlibc::OwnedList unavailable = NewList();
        EXPECT_EQ(c.ret, VLIBServiceResourceTraversal(set.get(), c.mask, unavailable.ptr()));
        EXPECT_EQ(c.unavailable, Items(unavailable.get()));
        // The list for the result is optional, and without it the return value has to be the same.
        EXPECT_EQ(c.ret, VLIBServiceResourceTraversal(set.get(), c.mask, nullptr));
    }
    // The list holds just the name; the file of C is written below, before the walk reads it.
    vlibc::OwnedList onlyMounted = ListOf({"C"});
    WriteService({.name = "C", .upstart = {"c"}, .volume = {"volume1"}, .share = {"music"}});
    EXPECT_EQ(1, VLIBServiceResourceTraversal(onlyMounted.get(), VEXA_SERVICE_RESOURCE_ALL, nullptr));

    // By name: the service and what it requires.
    WriteService({.name = "D", .upstart = {"d"}, .required = {"C"}, .share = {"photo"}});
    // Both resources of C, which D requires, are available, so D's own share is the only one
    // reported.
    vlibc::OwnedList unavailable = NewList();
    EXPECT_EQ(0, VLIBServiceResourceTraversalByName("D", VEXA_SERVICE_RESOURCE_ALL, unavailable.ptr()));
    EXPECT_EQ((Names{"photo"}), Items(unavailable.get()));
    EXPECT_EQ(1, VLIBServiceResourceTraversalByName("C", VEXA_SERVICE_RESOURCE_ALL, nullptr));
}

TEST_F(ServiceTest, AServiceIsUpWhenItsJobsRunAndItsVolumesAndSharesAreThere)
{
    // Both jobs run unless a case says otherwise, so a case names the one thing that keeps the
    // service down. Custom reasons are left out of this check, although they prevent a start.
    struct Case {
        const char *name = {};
        Service service;
        bool webRuns = true;
        bool cupsRuns = true;
        int up = {};
    } cases[] = {
        {.name = "all there",
         .service = {.name = "S", .upstart = {"web"}, .sysv = {"cups"}, .volume = {"volume1"}},
         .up = 1},
        {.name = "custom reasons do not count",
         .service = {.name = "S", .upstart = {"web"}, .custom = {"join"}},
         .up = 1},
        {.name = "upstart job stopped", .service = {.name = "S", .upstart = {"web"}}, .webRuns = false, .up = 0},
        {.name = "sysv script stopped",
         .service = {.name = "S", .upstart = {"web"}, .sysv = {"cups"}},
         .cupsRuns = false,
         .up = 0},
        {.name = "volume missing", .service = {.name = "S", .upstart = {"web"}, .volume = {"volume2"}}, .up = 0},
        {.name = "share missing", .service = {.name = "S", .upstart = {"web"}, .share = {"photo"}}, .up = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The states are set before the service file is written. WriteService leaves jobs that
        // exist as they are, so these states hold for the check.
        vexasim::SetUpstartJob("web", c.webRuns ? "start/running" : "stop/waiting");
        vexasim::InstallSysvScript("cups", c.cupsRuns);
        WriteService(c.service);
        EXPECT_EQ(c.up, VLIBServiceCheckStatus("S"));
    }
    // A service without a file is an error, which is kept apart from the 0 of a service that is
    // down.
    EXPECT_EQ(-1, VLIBServiceCheckStatus("nosuch"));
}

// ---- Init-job actions -------------------------------------------------------

TEST_F(ServiceTest, JobsOfAStartInOrderWithBrandNewJobsRestarted)
{
    // One brand-new job is an upstart job and the other a sysv script, and both already run before
    // the start. The service's runkey is "no", which does not keep the action on its jobs from
    // starting them.
    WriteGlobal(R"({"brand-new-start-stop-job":["avahi","wsd"]})");
    WriteService({.name = "S", .runkey = "no", .upstart = {"avahi", "web"}, .sysv = {"wsd", "cups"}});
    vexasim::SetUpstartJob("avahi", "start/running");
    vexasim::InstallSysvScript("wsd", true);
    ASSERT_EQ(0, VLIBServiceInitjobAction("S", VEXA_SERVICE_INITJOB_START));
    // The ordinary jobs come first, upstart before sysv. The brand-new ones follow and are
    // restarted because they already run: an upstart job by a stop and a start, a sysv script by
    // its own restart command.
    EXPECT_EQ((Lines{"initctl start web", "sysv cups start", "initctl stop avahi", "initctl start avahi",
                     "sysv wsd restart"}),
              Changes());
    EXPECT_FALSE(Appliance::Exists("/etc/init/avahi.override"));

    // A start whose jobs do not come up fails the status check.
    vexasim::FailUpstartJob("web");
    // The start above left the job running, so it is set back to stopped; now the action has to
    // bring it up and cannot.
    vexasim::SetUpstartJob("web");
    EXPECT_EQ(-1, VLIBServiceInitjobAction("S", VEXA_SERVICE_INITJOB_START));
}

TEST_F(ServiceTest, StoppingLeavesJobsThatEnabledServicesStillUse)
{
    // S shares one job with each kind of user: "web" with a paused service, "shared" with an
    // enabled one, and the brand-new "avahi" with that same enabled one.
    WriteGlobal(R"({"brand-new-start-stop-job":["avahi"]})");
    WriteService({.name = "S", .runkey = "no", .upstart = {"web", "shared", "avahi"}});
    WriteService({.name = "T", .runkey = "yes", .upstart = {"shared", "avahi"}});
    WriteService({.name = "U", .runkey = "pause", .upstart = {"web"}});
    for (const char *job : {"web", "shared", "avahi"}) {
        vexasim::SetUpstartJob(job, "start/running");
    }
    // S names the job too, but its runkey is "no", so T is the only user that counts.
    EXPECT_EQ(1, VLIBServiceInitjobReferenceCount("shared", VEXA_SERVICECFG_UPSTART));
    EXPECT_EQ(0, VLIBServiceInitjobReferenceCount("web", VEXA_SERVICECFG_UPSTART)) << "a paused user counts not";
    ASSERT_EQ(0, VLIBServiceInitjobAction("S", VEXA_SERVICE_INITJOB_STOP));
    EXPECT_EQ("stop/waiting", vexasim::UpstartJobState("web"));
    EXPECT_EQ("start/running", vexasim::UpstartJobState("shared"));
    EXPECT_EQ((Lines{"initctl stop web", "initctl stop avahi", "initctl start avahi"}), Changes())
        << "the brand-new job still in use is restarted";

    // Nobody uses the brand-new job: it stops like any other.
    WriteService({.name = "T", .runkey = "no", .upstart = {"shared", "avahi"}});
    // "web" is already stopped from the action above, so no further command is expected for it
    // below.
    vexasim::ClearInitJobCalls();
    ASSERT_EQ(0, VLIBServiceInitjobAction("S", VEXA_SERVICE_INITJOB_PAUSE));
    EXPECT_EQ((Lines{"initctl stop shared", "initctl stop avahi"}), Changes());
    // The override keeps upstart from starting the paused job by itself; its content has to be
    // exactly this line.
    EXPECT_EQ("manual\n", Appliance::ReadFile("/etc/init/avahi.override"));
}

TEST_F(ServiceTest, ReloadRestartsWhatCannotReloadInPlace)
{
    // One job of each init system is marked as unable to reload in place, and each has an ordinary
    // neighbour for comparison.
    WriteGlobal(R"({"hup-replace-by-restart-job":["smbd","nmbd"]})");
    WriteService({.name = "S", .upstart = {"web", "smbd"}, .sysv = {"cups", "nmbd"}});
    for (const char *job : {"web", "smbd"}) {
        vexasim::SetUpstartJob(job, "start/running");
    }
    vexasim::InstallSysvScript("cups", true);
    vexasim::InstallSysvScript("nmbd", true);
    ASSERT_EQ(0, VLIBServiceInitjobAction("S", VEXA_SERVICE_INITJOB_RELOAD));
    // The reloads in place come first. The marked jobs are then both stopped before either is
    // started again, and in both rounds upstart goes before sysv.
    EXPECT_EQ((Lines{"initctl reload web", "sysv cups reload", "initctl stop smbd", "sysv nmbd stop",
                     "initctl start smbd", "sysv nmbd start"}),
              Changes());

    // Without global settings every job reloads in place.
    unlink("/usr/vexa/etc/vexaservice.d/global.setting");
    // The commands of the first reload are cleared so that the list below holds those of the
    // second alone. With no marked jobs, the later job of each kind in the service file is
    // reloaded first.
    vexasim::ClearInitJobCalls();
    ASSERT_EQ(0, VLIBServiceInitjobAction("S", VEXA_SERVICE_INITJOB_RELOAD));
    EXPECT_EQ((Lines{"initctl reload smbd", "initctl reload web", "sysv nmbd reload", "sysv cups reload"}), Changes());
}

TEST_F(ServiceTest, RestartAndBadActions)
{
    WriteService({.name = "S", .upstart = {"web"}, .sysv = {"cups"}});
    vexasim::SetUpstartJob("web", "start/running");
    vexasim::InstallSysvScript("cups", true);
    ASSERT_EQ(0, VLIBServiceInitjobAction("S", VEXA_SERVICE_INITJOB_RESTART));
    // A restart stops the jobs of both init systems before it starts the first one again.
    EXPECT_EQ((Lines{"initctl stop web", "sysv cups stop", "initctl start web", "sysv cups start"}), Changes());

    vexasim::FailUpstartJob("web");
    // The log is cleared so that the message found below belongs to this restart. The matched text
    // ends inside the bracket and leaves the rest of the message open.
    app.ClearLog();
    EXPECT_EQ(-1, VLIBServiceInitjobAction("S", VEXA_SERVICE_INITJOB_RESTART));
    EXPECT_TRUE(app.Logged("InitJobRestart failed, [0xD400 "));

    vexasim::ClearInitJobCalls();
    // The value 5 is not an action. The check below uses the full record of calls and not
    // Changes(), so not even a status may have been asked for before the refusal.
    EXPECT_EQ(-1, VLIBServiceInitjobAction("S", 5));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(Lines{}, vexasim::InitJobCalls());
    // Jobs can be counted for upstart and sysv; the list of required services is a valid kind
    // elsewhere but holds no jobs.
    EXPECT_EQ(-1, VLIBServiceInitjobReferenceCount("web", VEXA_SERVICECFG_REQUIRED));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(ServiceTest, BrandNewJobsInTheOrderOfTheSettings)
{
    WriteGlobal(R"({"brand-new-start-stop-job":["c","a","x"]})");
    // "b" is queried but not in the settings, and "x" is in the settings but not queried, so
    // neither may appear in the result.
    vlibc::OwnedList query = ListOf({"a", "b", "c"});
    vlibc::OwnedList out = ListOf({"a"});
    // The return value counts the names added by this call. "a" is in the list already, so just
    // "c" is added and the result is 1; with an empty list it is 2.
    EXPECT_EQ(1, VLIBServiceIsBrandNewStartStopJob(query.get(), out.ptr()));
    EXPECT_EQ((Names{"a", "c"}), Items(out.get()));
    out = NewList();
    EXPECT_EQ(2, VLIBServiceIsBrandNewStartStopJob(query.get(), out.ptr()));
    // The order "c", "a" is that of the settings; the query had them the other way round.
    EXPECT_EQ((Names{"c", "a"}), Items(out.get()));

    app.ClearLog();
    // A missing argument is logged, but the answer is 0, the same as when no job matches.
    EXPECT_EQ(0, VLIBServiceIsBrandNewStartStopJob(nullptr, out.ptr()));
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != pslQueryJob)=[0]"));
    // An owner made without a list holds a null pointer, so here the pointer behind the argument
    // is missing and not the argument itself.
    vlibc::OwnedList none;
    EXPECT_EQ(0, VLIBServiceIsBrandNewStartStopJob(query.get(), none.ptr()));
    EXPECT_TRUE(app.Logged("Invaild Argument (NULL != *ppslBrandNewJob)=[0]"));
}

// ---- The engine -------------------------------------------------------------

TEST_F(ServiceTest, StatusAndKindsOfServices)
{
    // One service for each state: "up" is enabled with its job running, "down" enabled with its
    // job stopped, "off" disabled and "held" paused. The extra text carries the flags for the
    // kinds tested at the end.
    WriteService({.name = "up", .upstart = {"up"}, .extra = R"(,"ip_sensitive":"yes","is_file_protocol":"yes")"});
    WriteService({.name = "down", .upstart = {"down"}, .extra = R"(,"mtu_sensitive":"yes","is_application":"no")"});
    WriteService({.name = "off", .runkey = "no", .upstart = {"off"}, .extra = R"(,"hostname_sensitive":"yes")"});
    WriteService({.name = "held", .runkey = "pause", .upstart = {"held"}, .extra = R"(,"ip_sensitive":"YES")"});
    vexasim::SetUpstartJob("up", "start/running");

    vlibc::OwnedList all = NewList();
    ASSERT_EQ(0, VLIBServiceEnum(all.ptr()));
    // The names come back sorted, not in the order in which the files were written.
    EXPECT_EQ((Names{"down", "held", "off", "up"}), Items(all.get()));
    EXPECT_EQ(VEXA_SERVICE_STATUS_RUNNING, Status("up"));
    EXPECT_EQ(VEXA_SERVICE_STATUS_STOPPED, Status("down"));
    EXPECT_EQ(VEXA_SERVICE_STATUS_DISABLED, Status("off"));
    EXPECT_EQ(VEXA_SERVICE_STATUS_PAUSED, Status("held"));
    int status = 0;
    EXPECT_EQ(-1, VLIBServiceStatusGet("nosuch", &status));

    vlibc::OwnedList out = NewList();
    // A paused service counts as enabled, so "held" is selected together with "down" and "up".
    ASSERT_EQ(0, VLIBServiceStatusSelect(all.get(), VEXA_SERVICE_STATUS_ENABLED, out.ptr()));
    EXPECT_EQ((Names{"down", "held", "up"}), Items(out.get()));
    // Without an output list the selection is made in place: "all" loses "up" here and no longer
    // holds the complete set afterwards.
    ASSERT_EQ(0, VLIBServiceStatusSelect(all.get(), VEXA_SERVICE_STATUS_NOT_RUNNING, nullptr));
    EXPECT_EQ((Names{"down", "held", "off"}), Items(all.get()));
    // One name without a file makes the whole selection fail, although "up" could be answered.
    vlibc::OwnedList withGhost = ListOf({"up", "ghost"});
    EXPECT_EQ(-1, VLIBServiceStatusSelect(withGhost.get(), VEXA_SERVICE_STATUS_ENABLED, nullptr));

    EXPECT_EQ(1, VLIBServiceIsEnabled("held"));
    EXPECT_EQ(0, VLIBServiceIsEnabled("off"));
    // An unknown service is simply not enabled here, whereas asking for its status is an error.
    EXPECT_EQ(0, VLIBServiceIsEnabled("nosuch"));
    EXPECT_EQ(1, VLIBServiceIsApp("up")) << "an application unless the file says no";
    EXPECT_EQ(0, VLIBServiceIsApp("down"));
    EXPECT_EQ(0, VLIBServiceIsIPSensitive("held")) << "the flags' word is \"yes\" exactly";

    // Several bits in the mask select services that have at least one of the kinds, so the second
    // case adds "down" to "up". "held" is missing from the first case because its flag is written
    // "YES".
    struct Case {
        int mask = {};
        Names services;
    } cases[] = {
        {.mask = VEXA_SERVICE_KIND_IP_SENSITIVE, .services = {"up"}},
        {.mask = VEXA_SERVICE_KIND_IP_SENSITIVE | VEXA_SERVICE_KIND_MTU_SENSITIVE, .services = {"down", "up"}},
        {.mask = VEXA_SERVICE_KIND_HOSTNAME_SENSITIVE, .services = {"off"}},
        {.mask = VEXA_SERVICE_KIND_FILE_PROTOCOL, .services = {"up"}},
        {.mask = VEXA_SERVICE_KIND_APPLICATION, .services = {"held", "off", "up"}},
        {.mask = 0, .services = {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        vlibc::OwnedList list = NewList();
        // The return value is the number of services found, and a mask of 0 finds none.
        EXPECT_EQ(static_cast<int>(c.services.size()), VLIBServiceListByType(c.mask, list.ptr()));
        EXPECT_EQ(c.services, Items(list.get()));
    }
}

TEST_F(ServiceTest, StartingWithADisabledRequirement)
{
    // Both services are disabled, so A cannot start unless B is enabled with it. The second
    // argument of the start decides whether that may happen.
    WriteService({.name = "A", .runkey = "no", .upstart = {"a"}, .required = {"B"}});
    WriteService({.name = "B", .runkey = "no", .upstart = {"b"}});

    // A refused start must leave no trace: no command to the init tools, and both files still at
    // "no".
    EXPECT_EQ(-1, VLIBServiceStart("A", 0));
    EXPECT_EQ(VEXA_ERR_SERVICE_DEPENDENCY, VLIBCErrorCodeGet());
    EXPECT_EQ(Lines{}, Changes());
    EXPECT_EQ("no", FileText("A", "auto_start"));
    EXPECT_EQ("no", FileText("B", "auto_start"));

    // With the second argument set, the requirement is enabled in its file and its job is started
    // before that of A.
    ASSERT_EQ(0, VLIBServiceStart("A", 1));
    EXPECT_EQ((Lines{"initctl start b", "initctl start a"}), Changes());
    EXPECT_EQ("yes", FileText("A", "auto_start"));
    EXPECT_EQ("yes", FileText("B", "auto_start"));
    EXPECT_EQ(VEXA_SERVICE_STATUS_RUNNING, Status("A"));

    // The recorded calls add up over the test, so they are cleared before checking that the next
    // call gives no command.
    vexasim::ClearInitJobCalls();
    EXPECT_EQ(0, VLIBServiceStart("A", 0)) << "a running service is left alone";
    EXPECT_EQ(Lines{}, Changes());
}

TEST_F(ServiceTest, StartingBesideAnEnabledConflict)
{
    // A conflicts with C, which is enabled, and D depends on C. Q conflicts with R, which is
    // disabled, so that pair shows the case without an obstacle.
    WriteService({.name = "A", .runkey = "no", .upstart = {"a"}, .conflict = {"C"}});
    WriteService({.name = "C", .upstart = {"c"}});
    WriteService({.name = "D", .upstart = {"d"}, .required = {"C"}});
    WriteService({.name = "Q", .runkey = "no", .upstart = {"q"}, .conflict = {"R"}});
    WriteService({.name = "R", .runkey = "no", .upstart = {"r"}});
    // Both jobs must be running, since a job that is already stopped would get no stop command to
    // compare.
    for (const char *job : {"c", "d"}) {
        vexasim::SetUpstartJob(job, "start/running");
    }

    EXPECT_EQ(-1, VLIBServiceStart("A", 0));
    EXPECT_EQ(VEXA_ERR_SERVICE_CONFLICT, VLIBCErrorCodeGet());
    EXPECT_EQ(Lines{}, Changes());

    ASSERT_EQ(0, VLIBServiceStart("A", 1));
    // D depends on the conflict and has to go before it. The job of A starts once both are
    // stopped.
    EXPECT_EQ((Lines{"initctl stop d", "initctl stop c", "initctl start a"}), Changes());
    EXPECT_EQ("no", FileText("C", "auto_start"));
    // D is not a conflict of A, yet it is disabled as well, because it cannot run without C.
    EXPECT_EQ("no", FileText("D", "auto_start"));
    EXPECT_EQ("yes", FileText("A", "auto_start"));

    // A disabled conflict is no obstacle.
    vexasim::ClearInitJobCalls();
    ASSERT_EQ(0, VLIBServiceStart("Q", 0));
    EXPECT_EQ((Lines{"initctl start q"}), Changes());
}

TEST_F(ServiceTest, StoppingARequiredService)
{
    // A depends on B and is enabled, so it stands in the way of stopping B. O depends on B as well
    // but is disabled, so it is no obstacle and gets no stop command.
    WriteService({.name = "A", .upstart = {"a"}, .required = {"B"}});
    WriteService({.name = "B", .upstart = {"b"}});
    WriteService({.name = "O", .runkey = "no", .upstart = {"o"}, .required = {"B"}});
    for (const char *job : {"a", "b"}) {
        vexasim::SetUpstartJob(job, "start/running");
    }

    // Without the second argument the stop is refused as long as an enabled service needs B, and
    // neither jobs nor files change.
    EXPECT_EQ(-1, VLIBServiceStop("B", 0));
    EXPECT_EQ(VEXA_ERR_SERVICE_DEPENDENCY, VLIBCErrorCodeGet());
    EXPECT_EQ(Lines{}, Changes());
    EXPECT_EQ("yes", FileText("A", "auto_start"));

    ASSERT_EQ(0, VLIBServiceStop("B", 1));
    // The dependent goes first, so that A does not run without B in between.
    EXPECT_EQ((Lines{"initctl stop a", "initctl stop b"}), Changes());
    EXPECT_EQ("no", FileText("A", "auto_start"));
    EXPECT_EQ("no", FileText("B", "auto_start"));

    vexasim::ClearInitJobCalls();
    EXPECT_EQ(0, VLIBServiceStop("B", 0)) << "a disabled service is left alone";
    EXPECT_EQ(Lines{}, Changes());
}

TEST_F(ServiceTest, PausingByReasons)
{
    // "web" depends on "smb", so pausing and resuming "smb" has to carry it along.
    WriteService({.name = "smb", .upstart = {"smbd"}});
    WriteService({.name = "web", .upstart = {"web"}, .required = {"smb"}});
    vexasim::SetUpstartJob("smbd", "start/running");
    vexasim::SetUpstartJob("web", "start/running");

    ASSERT_EQ(0, VLIBServicePauseByReason("smb", "domain join"));
    // The service is paused by now, but a further reason must still be recorded, because each one
    // has to be taken back before the service resumes.
    ASSERT_EQ(0, VLIBServicePauseByReason("smb", "restore"));
    ASSERT_EQ(0, VLIBServicePauseByReason("smb", "restore")) << "a reason is kept once";
    EXPECT_EQ(VEXA_SERVICE_STATUS_PAUSED, Status("smb"));
    EXPECT_EQ(VEXA_SERVICE_STATUS_PAUSED, Status("web"));
    EXPECT_EQ("stop/waiting", vexasim::UpstartJobState("smbd"));
    vlibc::OwnedList reasons = NewList();
    ASSERT_EQ(0, VLIBServicecfgConfigInfoGet("smb", VEXA_SERVICECFG_CUSTOM, reasons.ptr()));
    EXPECT_EQ((Names{"domain join", "restore"}), Items(reasons.get()));

    vexasim::ClearInitJobCalls();
    // One of two reasons is gone. The service has to stay paused, and no job may be touched.
    ASSERT_EQ(0, VLIBServiceResumeByReason("smb", "domain join"));
    EXPECT_EQ(VEXA_SERVICE_STATUS_PAUSED, Status("smb"));
    EXPECT_EQ(Lines{}, Changes());
    // Setting the second argument, which overcomes disabled requirements and conflicts, does not
    // help against a reason: it counts as a resource that is not available.
    EXPECT_EQ(-1, VLIBServiceStart("smb", 1)) << "a service with a reason cannot start";
    EXPECT_EQ(VEXA_ERR_SERVICE_RESOURCE, VLIBCErrorCodeGet());

    // With the last reason removed the service resumes by itself and takes its dependent along; no
    // separate resume is needed.
    ASSERT_EQ(0, VLIBServiceResumeByReason("smb", "restore"));
    EXPECT_EQ((Lines{"initctl start smbd", "initctl start web"}), Changes()) << "the service, then its dependents";
    EXPECT_EQ(VEXA_SERVICE_STATUS_RUNNING, Status("smb"));
    EXPECT_EQ(VEXA_SERVICE_STATUS_RUNNING, Status("web"));
    // The runkey is "yes" again and the emptied object for the resources stays in the file. The
    // comparison is of JSON values, so the layout of the file does not matter.
    EXPECT_TRUE(SameJson(ServicePath("smb"), R"({"auto_start":"yes","init_job_map":{"upstart":["smbd"]},
                                               "required_resource":{}})"));

    app.ClearLog();
    // A missing reason or service name is refused, and the log names the argument that failed.
    EXPECT_EQ(-1, VLIBServicePauseByReason("smb", nullptr));
    EXPECT_TRUE(app.Logged("Invaild Argument (NULL != szReason)=[0]"));
    EXPECT_EQ(-1, VLIBServiceResumeByReason(nullptr, "x"));
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != szServ)=[0]"));
}

TEST_F(ServiceTest, ResumeToleratesWhatCannotStartYet)
{
    // "mid" and "top" hang on "base" in a chain, and all three are paused. "top" also has a reason
    // of its own, and "off" depends on "base" but is disabled.
    WriteService({.name = "base", .runkey = "pause", .upstart = {"base"}});
    WriteService({.name = "mid", .runkey = "pause", .upstart = {"mid"}, .required = {"base"}});
    WriteService({.name = "top", .runkey = "pause", .upstart = {"top"}, .required = {"mid"}, .custom = {"other"}});
    WriteService({.name = "off", .runkey = "no", .upstart = {"off"}, .required = {"base"}});
    // The resume succeeds although "top" cannot start: its own reason keeps it paused, and this is
    // not reported as a failure of "base". "off" stays disabled, as a resume does not enable
    // services.
    ASSERT_EQ(0, VLIBServiceResume("base"));
    EXPECT_EQ((Lines{"initctl start base", "initctl start mid"}), Changes());
    EXPECT_EQ(VEXA_SERVICE_STATUS_PAUSED, Status("top"));
    EXPECT_EQ(VEXA_SERVICE_STATUS_DISABLED, Status("off"));

    vexasim::ClearInitJobCalls();
    // The three calls below have nothing to do in the state of their service. They report success
    // and give no command.
    EXPECT_EQ(0, VLIBServiceResume("base")) << "a running service is not resumed";
    EXPECT_EQ(0, VLIBServiceRestart("top")) << "a paused service is not restarted";
    EXPECT_EQ(0, VLIBServicePause("off")) << "a disabled service is not paused";
    EXPECT_EQ(Lines{}, Changes());

    // A job that will not start is a failure of the resume.
    WriteService({.name = "base", .runkey = "pause", .upstart = {"base"}});
    // The job still runs from the first resume. It is set to stopped so that the second one has to
    // start it and meets the failure.
    vexasim::SetUpstartJob("base");
    vexasim::FailUpstartJob("base");
    EXPECT_EQ(-1, VLIBServiceResume("base"));
}

TEST_F(ServiceTest, TheSystemServiceIsNeverSwitched)
{
    WriteService({.name = "system", .upstart = {"sys"}});
    // The operations take different arguments, so small functions without captures bring them to
    // one signature. Start and stop are called with their second argument set, to show that it
    // does not lift the refusal.
    struct Case {
        const char *name = {};
        int (*op)(const char *);
    } cases[] = {
        {.name = "start", .op = [](const char *s) { return VLIBServiceStart(s, 1); }},
        {.name = "stop", .op = [](const char *s) { return VLIBServiceStop(s, 1); }},
        {.name = "restart", .op = VLIBServiceRestart},
        {.name = "pause", .op = VLIBServicePause},
        {.name = "resume", .op = VLIBServiceResume},
        {.name = "pause by reason", .op = [](const char *s) { return VLIBServicePauseByReason(s, "r"); }},
        {.name = "resume by reason", .op = [](const char *s) { return VLIBServiceResumeByReason(s, "r"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each operation, so that the code cannot be left over from the one before.
        VLIBCErrorCodeSet(VLIBC_ERR_NONE);
        EXPECT_EQ(-1, c.op("system"));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    }
    // The full record is checked, so the refusal has to come before even a status is asked for.
    EXPECT_EQ(Lines{}, vexasim::InitJobCalls());
    // The file must hold the same values as when it was written: neither a new runkey nor the
    // reason "r" may have been stored.
    EXPECT_TRUE(SameJson(ServicePath("system"), ServiceJson({.name = "system", .upstart = {"sys"}})));
}

} // namespace
