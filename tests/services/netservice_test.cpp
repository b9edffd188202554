// The network-service switch in the appliance: which daemon scripts run
// with which word for a mask and an action, what a network change adds and
// restarts, what the "service" plug-ins hear before and after, the checks
// of the arguments, and lock_srvmgr.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "service_fixture.h"
#include "vexa/netservice.h"
#include "vexa/servicecfg.h"
#include "vlibc/error_state.h"
#include "vlibc/lock.h"

namespace {

using namespace servicetest;
using vexasim::Appliance;
using Lines = std::vector<std::string>;

// Checks one call, VLIBNetService, through the traces it leaves. Daemon scripts and the plug-in
// append to log files, and the simulated initctl keeps a list of its calls; a test sets up scripts
// and services, makes the switch, then compares the returned bits of what was done with those
// traces. The traces pile up from call to call, so a test that switches more than once clears them
// in between. Order inside a trace is part of what is checked.
constexpr const char *kRcLog = "/tmp/rc_calls";
constexpr const char *kPluginLog = "/tmp/plugin_calls";

// A missing file reads as an empty list, so a test can compare with an empty Lines to show that
// nothing ran, without first asking whether the log exists.
Lines ReadLines(const char *path)
{
    Lines lines;
    const std::string text = Appliance::Exists(path) ? Appliance::ReadFile(path) : "";
    // Text after the last newline is dropped. For "a\nb\n" the newline at 1 gives "a" and start
    // becomes 2, the newline at 3 gives "b" and start becomes 4, and the next find returns npos
    // and ends the loop.
    for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
        lines.push_back(text.substr(start, nl - start));
    }
    return lines;
}

class NetServiceTest : public vexasim::ApplianceTest {
protected:
    // The rc.d folder has to exist before a test calls RcScript, which installs a script but makes
    // no folder.
    NetServiceTest()
    {
        vexasim::InstallInitctl();
        Appliance::MakeDirs(kStore);
        Appliance::MakeDirs("/usr/vexa/etc/rc.d");
    }

    // A daemon script of "/usr/vexa/etc/rc.d" that logs "<name> <word>" and
    // exits with the status.
    static void RcScript(const std::string &name, int status = 0)
    {
        // The line is written before the exit, so a script that fails still shows up as run: with
        // status 3, a call with "restart" logs "<name> restart" and then exits 3. Appending keeps
        // the order in which several scripts ran.
        Appliance::InstallScript("/usr/vexa/etc/rc.d/" + name,
                                 "echo \"" + name + " $1\" >> " + kRcLog + "\nexit " + std::to_string(status) + "\n");
    }

    // A "service" plug-in that logs what it was told.
    static void Plugin()
    {
        // unlink takes away a file or link of that name, which would stand in the way of the
        // folder; a folder already there is left as it is.
        unlink("/usr/libexec/service");
        Appliance::MakeDirs("/usr/libexec/service");
        // The version query is answered and left before the echo, so the log holds stage runs and
        // no queries. A variable the switch does not set would show as an empty value after its
        // "=", which the exact comparisons would catch.
        Appliance::InstallScript("/usr/libexec/service/hook",
                                 std::string("if [ \"$1\" = --sdk-mod-ver ]; then echo 1.0; exit 0; fi\n") +
                                     "echo \"$1 ip=$SERVICE_IP_CHANGE host=$SERVICE_HOSTNAME_CHANGE "
                                     "mtu=$SERVICE_MTU_CHANGE action=$SERVICE_DAEMON_ACTION result=$RESULT\" >> " +
                                     kPluginLog + "\n");
    }

    static Lines Changes()
    {
        Lines lines;
        for (const std::string &call : vexasim::InitJobCalls()) {
            // Status queries change nothing and are left out, so tests need not know how often the
            // switch asks. The blanks on both sides make the word match as the command in "initctl
            // status pgsql", not as a part of a job's name.
            if (call.find(" status ") == std::string::npos) {
                lines.push_back(call);
            }
        }
        return lines;
    }
};

TEST_F(NetServiceTest, DaemonScriptsForMaskAndAction)
{
    // The eight scripts stay installed for the whole table and exit 0. An empty run list in a case
    // therefore means that the switch chose to run nothing, not that a script was missing.
    for (const char *name : {"S97apache-sys.sh", "S55cupsd.sh", "S56gcpd.sh", "S13vexarelayd.sh", "S23vexalogd.sh",
                             "S78iscsitrg.sh", "S11nslcd.sh", "S98pppoerelay.sh"}) {
        RcScript(name);
    }
    // One call and its outcome: result is the exact return value, and runs lists the script lines
    // in the order they were run. That order is the switch's own and not that of the S numbers: in
    // the four-daemon start, S11 comes after S78. The word also depends on the daemon, since a
    // reload reaches the relay as "hup" and the printing pair as "reload".
    struct Case {
        const char *name = {};
        unsigned int mask = {};
        int action = {};
        int result = {};
        Lines runs;
    } cases[] = {
        {.name = "relay reload",
         .mask = VEXA_NET_SERVICE_RELAY,
         .action = VEXA_NET_SERVICE_RELOAD,
         .result = VEXA_NET_SERVICE_DONE_RELAY,
         .runs = {"S13vexarelayd.sh hup"}},
        {.name = "printing restart",
         .mask = VEXA_NET_SERVICE_PRINTING,
         .action = VEXA_NET_SERVICE_RESTART,
         .result = VEXA_NET_SERVICE_DONE_PRINTING,
         .runs = {"S55cupsd.sh restart", "S56gcpd.sh restart"}},
        {.name = "printing reload",
         .mask = VEXA_NET_SERVICE_PRINTING,
         .action = VEXA_NET_SERVICE_RELOAD,
         .result = VEXA_NET_SERVICE_DONE_PRINTING,
         .runs = {"S55cupsd.sh reload", "S56gcpd.sh reload"}},
        {.name = "web server stop",
         .mask = VEXA_NET_SERVICE_WEB_SYSTEM,
         .action = VEXA_NET_SERVICE_STOP,
         .result = VEXA_NET_SERVICE_DONE_WEB_SYSTEM,
         .runs = {"S97apache-sys.sh stop"}},
        {.name = "log, iSCSI, LDAP and PPPoE relay start",
         .mask = VEXA_NET_SERVICE_LOG | VEXA_NET_SERVICE_ISCSI | VEXA_NET_SERVICE_LDAP | VEXA_NET_SERVICE_PPPOE_RELAY,
         .action = VEXA_NET_SERVICE_START,
         .result = VEXA_NET_SERVICE_DONE_LOG | VEXA_NET_SERVICE_DONE_ISCSI | VEXA_NET_SERVICE_DONE_LDAP |
                   VEXA_NET_SERVICE_DONE_PPPOE_RELAY,
         .runs = {"S23vexalogd.sh start", "S78iscsitrg.sh start", "S11nslcd.sh start", "S98pppoerelay.sh start"}},
        {.name = "reload of daemons without one",
         .mask = VEXA_NET_SERVICE_LOG | VEXA_NET_SERVICE_ISCSI,
         .action = VEXA_NET_SERVICE_RELOAD,
         .result = 0,
         .runs = {}},
        {.name = "web rule alone",
         .mask = VEXA_NET_SERVICE_WEB_SYSTEM_RULE,
         .action = VEXA_NET_SERVICE_START,
         .result = VEXA_NET_SERVICE_DONE_WEB_SYSTEM_RULE,
         .runs = {}},
        {.name = "web rule on restart",
         .mask = VEXA_NET_SERVICE_WEB_SYSTEM_RULE,
         .action = VEXA_NET_SERVICE_RESTART,
         .result = 0,
         .runs = {}},
        {.name = "a bit without a daemon", .mask = 0x1, .action = VEXA_NET_SERVICE_RESTART, .result = 0, .runs = {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Scripts append, so without this a case would also see the lines of the cases before it.
        unlink(kRcLog);
        EXPECT_EQ(c.result, VLIBNetService(c.mask, c.action, nullptr));
        EXPECT_EQ(c.runs, ReadLines(kRcLog));
    }
}

TEST_F(NetServiceTest, WhatCountsAsDone)
{
    // The printing pair is done when either script succeeds, the log
    // daemon only when its script exits 0, the others when the script ran.
    RcScript("S55cupsd.sh", 1);
    // With the first printing script exiting 1 and this one 0, the pair still counts as done.
    RcScript("S56gcpd.sh", 0);
    RcScript("S23vexalogd.sh", 3);
    RcScript("S78iscsitrg.sh", 3);
    // The log daemon and iSCSI scripts both exit 3, yet just the iSCSI bit comes back. The return
    // value is thus not a plain list of the scripts that succeeded, and a caller cannot read it as
    // one.
    EXPECT_EQ(VEXA_NET_SERVICE_DONE_PRINTING | VEXA_NET_SERVICE_DONE_ISCSI,
              VLIBNetService(VEXA_NET_SERVICE_PRINTING | VEXA_NET_SERVICE_LOG | VEXA_NET_SERVICE_ISCSI,
                             VEXA_NET_SERVICE_RESTART, nullptr));
    // Installing the script again under the same name changes its status, so now both halves of
    // the pair exit 1 and the printing bit is gone.
    RcScript("S56gcpd.sh", 1);
    EXPECT_EQ(0, VLIBNetService(VEXA_NET_SERVICE_PRINTING, VEXA_NET_SERVICE_RESTART, nullptr));

    // A daemon whose script is missing was not switched.
    EXPECT_EQ(0, VLIBNetService(VEXA_NET_SERVICE_RELAY | VEXA_NET_SERVICE_LDAP, VEXA_NET_SERVICE_START, nullptr));
    EXPECT_TRUE(app.Logged("no script [/usr/vexa/etc/rc.d/S13vexarelayd.sh] to run with [start]"));
}

TEST_F(NetServiceTest, WebServerReloadsBySignalAndRecoveryMarkersGoOnStop)
{
    // No web server script is installed in this test, so the done bit can come only from the
    // signal sent to the process named in the pid file.
    const pid_t pid = SignalCatcher("/run/httpd/httpd-sys.pid");
    EXPECT_EQ(VEXA_NET_SERVICE_DONE_WEB_SYSTEM,
              VLIBNetService(VEXA_NET_SERVICE_WEB_SYSTEM, VEXA_NET_SERVICE_RELOAD, nullptr));
    // Collecting the signal comes before the second reload, which counts on the catcher having
    // ended: the pid file is then no proof of a running server, and the call returns 0.
    EXPECT_EQ(SIGUSR1, CaughtSignal(pid));
    EXPECT_EQ(0, VLIBNetService(VEXA_NET_SERVICE_WEB_SYSTEM, VEXA_NET_SERVICE_RELOAD, nullptr))
        << "no process behind the pid file";

    Appliance::WriteFile("/tmp/do_recover.chk", "");
    Appliance::WriteFile("/tmp/do_recover_status.chk", "");
    // Recovery has no done bit to return on either action, so the marker files are the evidence.
    // Start must leave them alone, and stop removes both.
    EXPECT_EQ(0, VLIBNetService(VEXA_NET_SERVICE_RECOVERY, VEXA_NET_SERVICE_START, nullptr));
    EXPECT_TRUE(Appliance::Exists("/tmp/do_recover.chk"));
    EXPECT_EQ(0, VLIBNetService(VEXA_NET_SERVICE_RECOVERY, VEXA_NET_SERVICE_STOP, nullptr));
    EXPECT_FALSE(Appliance::Exists("/tmp/do_recover.chk"));
    EXPECT_FALSE(Appliance::Exists("/tmp/do_recover_status.chk"));
}

TEST_F(NetServiceTest, DatabaseAndIndexerArePausedAndResumedByTheSwitchsReason)
{
    RcScript("S23vexalogd.sh");
    WriteService({.name = "pgsql", .upstart = {"pgsql"}});
    // The indexer requires the database, which fixes the order checked below: the indexer stops
    // first and starts last.
    WriteService({.name = "vexaindexd", .upstart = {"vexaindexd"}, .required = {"pgsql"}});
    // Both jobs begin as running, so that the first stop has something to stop.
    vexasim::SetUpstartJob("pgsql", "start/running");
    vexasim::SetUpstartJob("vexaindexd", "start/running");
    // The single database mask covers three things, the two services and the log daemon's script,
    // and each reports its own bit.
    const int all = VEXA_NET_SERVICE_DONE_PGSQL | VEXA_NET_SERVICE_DONE_INDEXER | VEXA_NET_SERVICE_DONE_LOG;

    EXPECT_EQ(all, VLIBNetService(VEXA_NET_SERVICE_DATABASE, VEXA_NET_SERVICE_STOP, nullptr));
    EXPECT_EQ((Lines{"initctl stop vexaindexd", "initctl stop pgsql"}), Changes());
    EXPECT_EQ((Lines{"S23vexalogd.sh stop"}), ReadLines(kRcLog));
    // The pause is recorded on each service under the reason "sdk-net-service", and auto_start
    // reads "pause" rather than a plain off. Start must undo both marks, or the services would
    // stay paused.
    EXPECT_EQ(1, VLIBServicecfgConfigInfoFind("pgsql", "sdk-net-service", VEXA_SERVICECFG_CUSTOM));
    EXPECT_EQ(1, VLIBServicecfgConfigInfoFind("vexaindexd", "sdk-net-service", VEXA_SERVICECFG_CUSTOM));
    EXPECT_EQ("pause", FileText("pgsql", "auto_start"));

    vexasim::ClearInitJobCalls();
    unlink(kRcLog);
    EXPECT_EQ(all, VLIBNetService(VEXA_NET_SERVICE_DATABASE, VEXA_NET_SERVICE_START, nullptr));
    EXPECT_EQ((Lines{"initctl start pgsql", "initctl start vexaindexd"}), Changes());
    EXPECT_EQ((Lines{"S23vexalogd.sh start"}), ReadLines(kRcLog));
    EXPECT_EQ("yes", FileText("pgsql", "auto_start"));
    EXPECT_EQ("yes", FileText("vexaindexd", "auto_start"));

    vexasim::ClearInitJobCalls();
    unlink(kRcLog);
    EXPECT_EQ(all, VLIBNetService(VEXA_NET_SERVICE_DATABASE, VEXA_NET_SERVICE_RESTART, nullptr));
    // A restart here is a full stop followed by a full start. The log daemon's script accordingly
    // hears "stop" and then "start", while the printing scripts of the first test get the single
    // word "restart".
    EXPECT_EQ(
        (Lines{"initctl stop vexaindexd", "initctl stop pgsql", "initctl start pgsql", "initctl start vexaindexd"}),
        Changes());
    EXPECT_EQ((Lines{"S23vexalogd.sh stop", "S23vexalogd.sh start"}), ReadLines(kRcLog));
    // The reason must be gone after the restart too, since its stop half sets the same pause as a
    // stop alone.
    EXPECT_EQ(0, VLIBServicecfgConfigInfoFind("vexaindexd", "sdk-net-service", VEXA_SERVICECFG_CUSTOM));
}

TEST_F(NetServiceTest, AnAddressChangeRestartsWhatItConcernsAndTellsThePlugins)
{
    for (const char *name : {"S13vexarelayd.sh", "S78iscsitrg.sh", "S98pppoerelay.sh", "S11nslcd.sh"}) {
        RcScript(name);
    }
    Plugin();
    // The extra text is spliced into the service's JSON, hence the leading comma. Each of the two
    // services is sensitive to one kind of change, so each change below also shows that the other
    // service is left alone.
    WriteService({.name = "web", .upstart = {"web"}, .extra = R"(,"ip_sensitive":"yes")"});
    WriteService({.name = "ftp", .upstart = {"ftp"}, .extra = R"(,"hostname_sensitive":"yes")"});
    vexasim::SetUpstartJob("web", "start/running");
    vexasim::SetUpstartJob("ftp", "start/running");

    VLIBCErrorCodeSet(VLIBC_ERR_NOT_FOUND); // an earlier call's code, which the switch must keep
    const VEXA_NET_SERVICE_CHANGE change{.iReserved = 0, .eType = VEXA_NET_SERVICE_CHANGE_IP};
    // The mask passed is 0, so these three bits come from the address change alone. The LDAP
    // script is installed as well but must not run, because an address change does not add it.
    const int done = VEXA_NET_SERVICE_DONE_RELAY | VEXA_NET_SERVICE_DONE_ISCSI | VEXA_NET_SERVICE_DONE_PPPOE_RELAY;
    EXPECT_EQ(done, VLIBNetService(0, VEXA_NET_SERVICE_RESTART, &change));
    EXPECT_EQ(VLIBC_ERR_NOT_FOUND, VLIBCErrorCodeGet());
    EXPECT_EQ((Lines{"initctl stop web", "initctl start web"}), Changes());
    EXPECT_EQ((Lines{"S13vexarelayd.sh restart", "S78iscsitrg.sh restart", "S98pppoerelay.sh restart"}),
              ReadLines(kRcLog));
    // The plug-in hears result=0 before the switch, when nothing has been done yet, and the
    // switch's own return value after it. The action shows as 3, the number of
    // VEXA_NET_SERVICE_RESTART.
    EXPECT_EQ((Lines{"--pre ip=1 host=0 mtu=0 action=3 result=0",
                     "--post ip=1 host=0 mtu=0 action=3 result=" + std::to_string(done)}),
              ReadLines(kPluginLog));

    // The host name: the PPPoE relay and the services sensitive to it.
    vexasim::ClearInitJobCalls();
    unlink(kRcLog);
    unlink(kPluginLog);
    const VEXA_NET_SERVICE_CHANGE host{.iReserved = 0, .eType = VEXA_NET_SERVICE_CHANGE_HOSTNAME};
    // What the mask names and what the change adds are joined: LDAP comes from the mask, the PPPoE
    // relay from the host name. The relay and iSCSI scripts are still installed and must stay out
    // of the log.
    EXPECT_EQ(VEXA_NET_SERVICE_DONE_PPPOE_RELAY | VEXA_NET_SERVICE_DONE_LDAP,
              VLIBNetService(VEXA_NET_SERVICE_LDAP, VEXA_NET_SERVICE_RESTART, &host));
    EXPECT_EQ((Lines{"initctl stop ftp", "initctl start ftp"}), Changes());
    EXPECT_EQ((Lines{"S11nslcd.sh restart", "S98pppoerelay.sh restart"}), ReadLines(kRcLog));
    // at() throws on an empty log, which fails the test instead of reading past the end.
    EXPECT_EQ("--pre ip=0 host=1 mtu=0 action=3 result=0", ReadLines(kPluginLog).at(0));
}

TEST_F(NetServiceTest, BadArgumentsAreRefused)
{
    // A plug-in and a relay script are in place so that the empty logs at the end mean something:
    // the refusal has to come before the "--pre" run and before any daemon script.
    Plugin();
    RcScript("S13vexarelayd.sh");
    const VEXA_NET_SERVICE_CHANGE ip{.iReserved = 0, .eType = VEXA_NET_SERVICE_CHANGE_IP};
    // A record whose type is 0 names no change, so with an empty mask it is refused just like a
    // null record.
    const VEXA_NET_SERVICE_CHANGE none{.iReserved = 0, .eType = 0};
    struct Case {
        const char *name = {};
        unsigned int mask = {};
        int action = {};
        const VEXA_NET_SERVICE_CHANGE *change = {};
        const char *logged = {};
    } cases[] = {
        {.name = "change with start",
         .mask = 0,
         .action = VEXA_NET_SERVICE_START,
         .change = &ip,
         .logged = "Error! Only support ACTION_RESTART by eType"},
        {.name = "no mask, no record",
         .mask = 0,
         .action = VEXA_NET_SERVICE_RESTART,
         .change = nullptr,
         .logged = "):  bad parameter"},
        {.name = "no mask, no change",
         .mask = 0,
         .action = VEXA_NET_SERVICE_RESTART,
         .change = &none,
         .logged = "):  bad parameter"},
        {.name = "unknown action",
         .mask = VEXA_NET_SERVICE_RELAY,
         .action = 5,
         .change = nullptr,
         .logged = "):  bad parameter"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log makes each case produce its own message; three of the four expect the
        // same text.
        app.ClearLog();
        EXPECT_EQ(-1, VLIBNetService(c.mask, c.action, c.change));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        EXPECT_TRUE(app.Logged(c.logged));
    }
    // The log was last cleared for the final case, so this finds the function's name in the
    // message for the unknown action.
    EXPECT_TRUE(app.Logged("VLIBNetService("));
    EXPECT_EQ(Lines{}, ReadLines(kRcLog));
    EXPECT_EQ(Lines{}, ReadLines(kPluginLog));
}

TEST_F(NetServiceTest, OneSwitchAtATime)
{
    RcScript("S13vexarelayd.sh");
    // Two pipes order the processes: the child reports on "ready" whether it has the lock, and
    // holds it until the parent closes "release".
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    int release[2];
    ASSERT_EQ(0, pipe(release));
    const pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        // If the child kept its own copy of this write end, its read below would never see the end
        // of the pipe and it would never exit.
        close(release[1]);
        // The outcome travels as a byte, because a failed expectation inside the child would not
        // be counted in the parent.
        const char ok = VLIBCFileLock(VLIBC_LOCK_SRVMGR | VLIBC_LOCK_EX, 0) == 0 ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        // No byte is sent on this pipe. The read returns when the parent closes its end, and until
        // then the child sits here with the lock held.
        char c;
        (void)!read(release[0], &c, 1);
        // _exit skips the exit handlers and the fixture's clean-up, which belong to the parent.
        _exit(0);
    }
    // With the parent's copy closed, a child that dies before writing makes the read below return
    // 0 and fail the assertion, instead of hanging the test.
    close(ready[1]);
    close(release[0]);
    char ok = 0;
    ASSERT_EQ(1, read(ready[0], &ok, 1));
    ASSERT_EQ('y', ok);
    app.ClearLog();
    EXPECT_EQ(-1, VLIBNetService(VEXA_NET_SERVICE_RELAY, VEXA_NET_SERVICE_START, nullptr));
    EXPECT_TRUE(app.Logged("VLIBNetService("));
    EXPECT_TRUE(app.Logged("): lock failed"));
    EXPECT_EQ(Lines{}, ReadLines(kRcLog));
    close(release[1]);
    // Waiting for the child's end makes sure the lock has been given up before the next switch.
    // The same call then succeeds, which shows that the lock alone had stopped it.
    waitpid(pid, nullptr, 0);
    close(ready[0]);
    EXPECT_EQ(VEXA_NET_SERVICE_DONE_RELAY, VLIBNetService(VEXA_NET_SERVICE_RELAY, VEXA_NET_SERVICE_START, nullptr));
}

} // namespace
