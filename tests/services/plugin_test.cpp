// Plug-in scripts: the search under "/usr/libexec" and "/usr/local/libexec",
// the version check, the clean environment with the named arguments, the
// "--pre" and "--post" runs, and the caller's error code kept throughout.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "vexa/plugin.h"
#include "vlibc/error_state.h"
#include "vlibc/lock.h"

namespace {

using vexasim::Appliance;

// Runs plug-in scripts through the handle calls (init, arguments, action, exit) and checks what
// the scripts themselves saw. Script installs a shell script that answers the version query and
// otherwise logs its path and stage; Runs reads that log back, and RunStage wraps one init, action
// and exit. Init collects the scripts of an event, and a later action runs them, so several tests
// change a script between the two calls. The return value says little about single scripts, so the
// log is the main evidence.
constexpr const char *kRunLog = "/tmp/plugin_runs";
// The exact PATH a script must find. It is compared character by character, so the order of the
// folders counts too.
constexpr const char *kPath =
    "/sbin:/bin:/usr/sbin:/usr/bin:/usr/vexa/sbin:/usr/vexa/bin:/usr/local/sbin:/usr/local/bin";

class PluginTest : public vexasim::ApplianceTest {
protected:
    PluginTest()
    {
        // The host may or may not have a /usr/local/libexec; the appliance's
        // is a folder of its own.
        unlink("/usr/local/libexec");
        Appliance::MakeDirs("/usr/local/libexec");
        // The run log is appended to, so lines left from before would be taken for runs of this
        // test.
        unlink(kRunLog);
    }

    // A plug-in script that answers the version query with `version` and
    // otherwise appends "<path> <argument>" to the run log, then `body`.
    static std::string Script(const std::string &dir, const std::string &name, const std::string &version,
                              const std::string &body = "")
    {
        Appliance::MakeDirs(dir);
        const std::string path = dir + "/" + name;
        // The version branch exits before the echo, so queries leave no line in the run log. The
        // version stands in single quotes, which lets blanks and double quotes through unchanged
        // but would break on a single quote. The body comes after the echo, so a script that exits
        // 3 or kills itself has still logged its run.
        Appliance::InstallScript(path, "if [ \"$1\" = --sdk-mod-ver ]; then\n"
                                       "  printf '%s\\n' '" +
                                           version +
                                           "'\n"
                                           "  exit 0\n"
                                           "fi\n"
                                           "echo \"$0 $1\" >> " +
                                           std::string(kRunLog) + "\n" + body);
        // The path is returned because it is what "$0" logs: tests build their expected lines from
        // it, and use it to change or remove the script.
        return path;
    }

    static std::vector<std::string> Runs()
    {
        std::vector<std::string> lines;
        std::string text = Appliance::Exists(kRunLog) ? Appliance::ReadFile(kRunLog) : "";
        // Takes complete lines only; a missing log gives an empty list, the same as a log without
        // runs.
        for (size_t start = 0, nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
            lines.push_back(text.substr(start, nl - start));
        }
        return lines;
    }

    // Opens a handle, runs one stage and frees it: the action's result.
    static int RunStage(const char *type, const char *event, int stage)
    {
        PVEXA_PLUGIN plugin = nullptr;
        // EXPECT and not ASSERT, since ASSERT leaves with a plain return and will not compile in a
        // function that returns an int.
        EXPECT_EQ(0, VLIBPluginInit(type, event, &plugin));
        const int ret = VLIBPluginAction(stage, plugin);
        VLIBPluginExit(plugin);
        return ret;
    }
};

using Lines = std::vector<std::string>;

TEST_F(PluginTest, ScriptReceivesOnlyPathAndTheNamedArguments)
{
    // /proc/$$/environ holds the environment as it was handed over at exec, with entries ended by
    // NUL bytes. Variables the shell sets for itself later do not show there, as they could with
    // "env". Sorting makes the comparison independent of the order of the entries.
    Script("/usr/libexec/share_set", "indexer", "2.0", "tr '\\0' '\\n' < /proc/$$/environ | sort > /tmp/plugin_env\n");
    // Set in the test's own process, so a script that simply inherited the environment would show
    // it and break the exact comparison below.
    setenv("CALLER_SECRET", "not for scripts", 1);

    PVEXA_PLUGIN plugin = nullptr;
    ASSERT_EQ(0, VLIBPluginInit("share", "share_set", &plugin));
    ASSERT_NE(nullptr, plugin);
    EXPECT_EQ(1, VLIBPluginIsInit(plugin));
    EXPECT_EQ(0, VLIBPluginSetArg(plugin, "SHARE_NAME", "music"));
    EXPECT_EQ(0, VLIBPluginSetIntArg(plugin, "RESULT", -3));
    EXPECT_EQ(0, VLIBPluginSetArg(plugin, "SHARE_NAME", "photo")) << "a later value replaces the earlier";
    EXPECT_EQ(0, VLIBPluginAction(VEXA_PLUGIN_PRE, plugin));
    // Read before the post stage, which writes the same file again. The number -3 arrives as the
    // text "-3".
    EXPECT_EQ(std::string("PATH=") + kPath + "\nRESULT=-3\nSHARE_NAME=photo\n", Appliance::ReadFile("/tmp/plugin_env"));
    // One handle serves both stages, in this order, without being opened again.
    EXPECT_EQ(0, VLIBPluginAction(VEXA_PLUGIN_POST, plugin));
    EXPECT_EQ((Lines{"/usr/libexec/share_set/indexer --pre", "/usr/libexec/share_set/indexer --post"}), Runs());
    VLIBPluginExit(plugin);
    // The environment belongs to the whole process and would otherwise carry over into later
    // tests.
    unsetenv("CALLER_SECRET");
}

TEST_F(PluginTest, ANamedPathArgumentTakesThePlaceOfTheFixedOne)
{
    // Unsorted: the fixed PATH stays the first entry and is not repeated.
    Script("/usr/libexec/share_set", "indexer", "2.0", "tr '\\0' '\\n' < /proc/$$/environ > /tmp/plugin_env\n");
    PVEXA_PLUGIN plugin = nullptr;
    ASSERT_EQ(0, VLIBPluginInit("share", "share_set", &plugin));
    EXPECT_EQ(0, VLIBPluginSetArg(plugin, "PATH", "/bin"));
    EXPECT_EQ(0, VLIBPluginAction(VEXA_PLUGIN_PRE, plugin));
    // The whole file is compared, so a second PATH entry, the fixed one beside the named one,
    // would fail here. The value /bin still lets the script find tr.
    EXPECT_EQ("PATH=/bin\n", Appliance::ReadFile("/tmp/plugin_env"));
    VLIBPluginExit(plugin);
}

TEST_F(PluginTest, OnlyScriptsOfAFittingVersionRun)
{
    // The table pins the version rule: "share" takes 2.0 and the other modules listed take 1.0.
    // The minor number counts as well, so 2.1 is refused and a bare "1" is not enough, while
    // blanks and quotes around the number and text after it, as in "1.0-beta", do no harm.
    struct Case {
        const char *name = {};
        const char *module = {};
        const char *version = {}; // the first line of the script's answer
        bool runs = {};
    } cases[] = {
        {.name = "2.0 for share", .module = "share", .version = "2.0", .runs = true},
        {.name = "2.1 for share", .module = "share", .version = "2.1", .runs = false},
        {.name = "1.0 for share", .module = "share", .version = "1.0", .runs = false},
        {.name = "1.0 for user", .module = "user", .version = "1.0", .runs = true},
        {.name = "2.0 for user", .module = "user", .version = "2.0", .runs = false},
        {.name = "quoted with blanks", .module = "net", .version = "  \"1.0\" ", .runs = true},
        {.name = "with text after", .module = "volume", .version = "1.0-beta", .runs = true},
        {.name = "major only", .module = "net", .version = "1", .runs = false},
        {.name = "nothing printed", .module = "krm", .version = "", .runs = false},
        {.name = "words", .module = "krm", .version = "version one", .runs = false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(kRunLog);
        // The event is named after the module, so "share" looks in /usr/libexec/ev_share.
        const std::string event = std::string("ev_") + c.module;
        const std::string path = Script("/usr/libexec/" + event, "hook", c.version);
        // Passing over a script that does not fit is no failure: the action returns 0 either way,
        // and the run log tells the cases apart.
        EXPECT_EQ(0, RunStage(c.module, event.c_str(), VEXA_PLUGIN_PRE));
        EXPECT_EQ(c.runs ? Lines{path + " --pre"} : Lines{}, Runs());
        unlink(path.c_str());
    }
}

TEST_F(PluginTest, BothSearchFoldersInTurn)
{
    // "b" is installed before "a" on purpose, as the expected order is by name within a folder and
    // not by age.
    Script("/usr/libexec/user_add", "b", "1.0");
    Script("/usr/libexec/user_add", "a", "1.0");
    Script("/usr/local/libexec/user_add", "a", "1.0");
    Script("/usr/local/libexec/group_add", "only-local", "1.0");
    // Neither a folder nor a dangling link is a script.
    Appliance::MakeDirs("/usr/libexec/user_add/sub");
    // The link points at nothing and "sub" is a folder; both sit beside the scripts and must be
    // skipped without failing the stage.
    symlink("/nowhere", "/usr/libexec/user_add/dangling");

    EXPECT_EQ(0, RunStage("user", "user_add", VEXA_PLUGIN_POST));
    // The script "a" exists in both search folders and runs twice: a local script is added to one
    // of the same name and does not replace it. The /usr/libexec folder goes first.
    EXPECT_EQ((Lines{"/usr/libexec/user_add/a --post", "/usr/libexec/user_add/b --post",
                     "/usr/local/libexec/user_add/a --post"}),
              Runs());
    unlink(kRunLog);
    EXPECT_EQ(0, RunStage("group", "group_add", VEXA_PLUGIN_PRE));
    // An event that has its folder in the local tree alone is found there; the missing folder in
    // the first tree does not end the search.
    EXPECT_EQ(Lines{"/usr/local/libexec/group_add/only-local --pre"}, Runs());
}

TEST_F(PluginTest, ScriptNamesAreNeverShellText)
{
    // Asked through a shell line, this name would run "touch" instead of
    // the script.
    const std::string path = Script("/usr/libexec/net_change", "hook;touch ${IFS}injected", "1.0");
    EXPECT_EQ(0, RunStage("net", "net_change", VEXA_PLUGIN_PRE));
    // The logged line has the odd name in full, semicolon and "${IFS}" included, so the name
    // reached the script as one path and was neither split nor expanded.
    EXPECT_EQ(Lines{path + " --pre"}, Runs());
    EXPECT_FALSE(Appliance::Exists("/injected"));
}

TEST_F(PluginTest, ScriptsOthersCouldChangeNeverRun)
{
    // Each row after the first changes one thing from the accepted state of mode 0755, owner 0 and
    // folder 0755, so a refusal can be put down to that one thing. The folder row has the sticky
    // bit set (01777) and is refused all the same.
    struct Case {
        const char *name = {};
        mode_t scriptMode = {};
        uid_t scriptOwner = {};
        mode_t folderMode = {};
    } cases[] = {
        {.name = "root's alone", .scriptMode = 0755, .scriptOwner = 0, .folderMode = 0755},
        {.name = "script writable by others", .scriptMode = 0757, .scriptOwner = 0, .folderMode = 0755},
        {.name = "script writable by the group", .scriptMode = 0775, .scriptOwner = 0, .folderMode = 0755},
        {.name = "script of another user", .scriptMode = 0755, .scriptOwner = 1000, .folderMode = 0755},
        {.name = "folder writable by others", .scriptMode = 0755, .scriptOwner = 0, .folderMode = 01777},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink(kRunLog);
        // The script is installed afresh each round, before the mode and owner are changed, so
        // that a row starts from a new file and not from the last row's.
        const std::string path = Script("/usr/libexec/volume_crash", "hook", "1.0");
        ASSERT_EQ(0, chmod(path.c_str(), c.scriptMode));
        ASSERT_EQ(0, chown(path.c_str(), c.scriptOwner, 0));
        ASSERT_EQ(0, chmod("/usr/libexec/volume_crash", c.folderMode));
        app.ClearLog();
        EXPECT_EQ(0, RunStage("volume", "volume_crash", VEXA_PLUGIN_PRE));
        // True for the first row alone. The script's run and the log message must be opposites:
        // either it runs and nothing is reported, or it is passed over and the log says so.
        const bool safe = c.scriptMode == 0755 && c.scriptOwner == 0 && c.folderMode == 0755;
        EXPECT_EQ(safe ? Lines{path + " --pre"} : Lines{}, Runs());
        EXPECT_EQ(!safe, app.Logged("is not root's alone; not run"));
        // The folder stays from round to round, so its mode has to be put back, or the later rows
        // and the check below would be refused because of the folder.
        ASSERT_EQ(0, chmod("/usr/libexec/volume_crash", 0755));
        unlink(path.c_str());
    }

    // A script that changes hands after the handle was opened is passed over
    // when the stage runs.
    const std::string path = Script("/usr/libexec/volume_crash", "hook", "1.0");
    PVEXA_PLUGIN plugin = nullptr;
    ASSERT_EQ(0, VLIBPluginInit("volume", "volume_crash", &plugin));
    // The script was in order when the handle was opened, so init may have listed it. That it
    // still does not run shows that the check is made at the stage and not just at init.
    ASSERT_EQ(0, chmod(path.c_str(), 0777));
    unlink(kRunLog);
    EXPECT_EQ(0, VLIBPluginAction(VEXA_PLUGIN_PRE, plugin));
    EXPECT_EQ(Lines{}, Runs());
    VLIBPluginExit(plugin);
}

TEST_F(PluginTest, ScriptGoneOrFailingDoesNotStopTheOthers)
{
    // The letters in front of the names fix the run order, which puts the good script last: it
    // runs only if the three before it did not end the stage.
    const std::string gone = Script("/usr/libexec/task_edit", "a-gone", "1.0");
    const std::string failing = Script("/usr/libexec/task_edit", "b-failing", "1.0", "exit 3\n");
    const std::string killed = Script("/usr/libexec/task_edit", "c-killed", "1.0", "kill -9 $$\n");
    const std::string last = Script("/usr/libexec/task_edit", "d-last", "1.0");

    PVEXA_PLUGIN plugin = nullptr;
    ASSERT_EQ(0, VLIBPluginInit("task_scheduler", "task_edit", &plugin));
    // Removed after init, so the handle was opened while the script was still there.
    unlink(gone.c_str());
    app.ClearLog();
    EXPECT_EQ(0, VLIBPluginAction(VEXA_PLUGIN_PRE, plugin));
    // The missing script leaves no line, while the failing and killed ones do, because they log
    // before their bodies run. The action returned 0 in spite of all three.
    EXPECT_EQ((Lines{failing + " --pre", killed + " --pre", last + " --pre"}), Runs());
    // A script ended by a signal is reported in the log; one that merely exits with 3 is not.
    EXPECT_TRUE(app.Logged("Fail to execute service plugin script (" + killed + " 4)"));
    EXPECT_FALSE(app.Logged("Fail to execute service plugin script (" + failing));
    VLIBPluginExit(plugin);
}

TEST_F(PluginTest, CallersLocksDoNotReachTheScripts)
{
    // Lists the open descriptors of the script's own shell along with the files they point to, so
    // an inherited lock file would appear by its path.
    Script("/usr/libexec/share_delete", "fds", "2.0", "ls -l /proc/$$/fd > /tmp/plugin_fds\n");
    // The lock has to be held while the stage runs, or there would be no open lock file for the
    // script to inherit and the check would prove nothing.
    ASSERT_EQ(0, VLIBCFileLock(VLIBC_LOCK_SMB | VLIBC_LOCK_EX, 0));
    EXPECT_EQ(0, RunStage("share", "share_delete", VEXA_PLUGIN_PRE));
    EXPECT_EQ(0, VLIBCFileUnlock(VLIBC_LOCK_SMB));
    const std::string fds = Appliance::ReadFile("/tmp/plugin_fds");
    // Finding /dev/null shows that the listing was really written; an empty file would also pass
    // the next check.
    EXPECT_NE(std::string::npos, fds.find("/dev/null"));
    EXPECT_EQ(std::string::npos, fds.find("/tmp/lock/")) << fds;
}

TEST_F(PluginTest, EmptyListRunsNothingAndSucceeds)
{
    EXPECT_EQ(0, RunStage("dirsvs", "no_such_event", VEXA_PLUGIN_PRE));
    // A null handle is accepted by the action, the query and the exit, so a caller can go through
    // the same steps when it has no plug-in handle.
    EXPECT_EQ(0, VLIBPluginAction(VEXA_PLUGIN_PRE, nullptr)) << "no handle: nothing to run";
    EXPECT_EQ(0, VLIBPluginIsInit(nullptr));
    VLIBPluginExit(nullptr);
}

// An event with no folder in either search folder has no script for any
// handle; a folder of it in either (even an empty one), an unknown module
// type or a missing argument is no such answer. The caller's error code
// stays.
TEST_F(PluginTest, AnEventWithoutFoldersHasNoScripts)
{
    // Set once and compared after the last question, so it covers the questions that get a false
    // answer as well as those that get a true one.
    VLIBCErrorCodeSet(0x0700);
    EXPECT_TRUE(services::PluginEventHasNoFolder("task_scheduler", "task_edit"));
    // The same event was answered with true one line earlier; an empty folder is enough to turn
    // the answer.
    Appliance::MakeDirs("/usr/local/libexec/task_edit");
    EXPECT_FALSE(services::PluginEventHasNoFolder("task_scheduler", "task_edit")) << "an empty folder of its own";
    Appliance::WriteFile("/usr/libexec/task_create", "not a folder");
    EXPECT_TRUE(services::PluginEventHasNoFolder("task_scheduler", "task_create")) << "a file is no folder";
    Script("/usr/libexec/share_set", "hook", "1.0");
    EXPECT_FALSE(services::PluginEventHasNoFolder("share", "share_set"));
    // There is no folder for this event either, yet the answer is false. True therefore has to be
    // read as a firm "no scripts", and false just as "not certain".
    EXPECT_FALSE(services::PluginEventHasNoFolder("printer", "print")) << "no such module type";
    EXPECT_FALSE(services::PluginEventHasNoFolder("share", nullptr));
    EXPECT_EQ(0x0700, VLIBCErrorCodeGet());
}

TEST_F(PluginTest, FailuresKeepTheCallersErrorCode)
{
    struct Case {
        const char *name = {};
        // A plain function pointer, so the lambdas capture nothing and those that need a handle
        // open and free their own.
        int (*call)() = {};
        int ret = {};
        const char *logged = {};
    } cases[] = {
        {.name = "unknown module",
         .call =
             [] {
                 PVEXA_PLUGIN plugin = nullptr;
                 const int ret = VLIBPluginInit("printer", "print", &plugin);
                 // 99 matches no expected value, so this case fails if init returns -1 but leaves
                 // something in the out pointer.
                 return plugin == nullptr ? ret : 99;
             },
         .ret = -1,
         .logged = "Invaild Argument"},
        {.name = "no out pointer",
         .call = [] { return VLIBPluginInit("share", "share_set", nullptr); },
         .ret = -1,
         .logged = "Invaild Argument (((void *)0) != ppPlugin)"},
        {.name = "no event",
         .call =
             [] {
                 PVEXA_PLUGIN plugin = nullptr;
                 return VLIBPluginInit("share", nullptr, &plugin);
             },
         .ret = -1,
         .logged = "Plugin init Failed (envent (null)) [0x0D00"},
        {.name = "stage 3",
         .call =
             [] {
                 PVEXA_PLUGIN plugin = nullptr;
                 // Opened properly first, so that the stage number is the one thing wrong with the
                 // call below.
                 VLIBPluginInit("share", "share_set", &plugin);
                 const int ret = VLIBPluginAction(3, plugin);
                 VLIBPluginExit(plugin);
                 return ret;
             },
         .ret = -1,
         .logged = "Invaild Argument"},
        {.name = "stage 6",
         .call = [] { return VLIBPluginAction(6, nullptr); },
         .ret = -1,
         .logged = "Invaild Argument"},
        {.name = "empty argument name",
         .call =
             [] {
                 PVEXA_PLUGIN plugin = nullptr;
                 VLIBPluginInit("share", "share_set", &plugin);
                 const int ret = VLIBPluginSetArg(plugin, "", "x");
                 VLIBPluginExit(plugin);
                 return ret;
             },
         .ret = -1,
         .logged = "Invaild Argument"},
        {.name = "argument on no handle",
         .call = [] { return VLIBPluginSetIntArg(nullptr, "RESULT", 0); },
         .ret = -1,
         .logged = "Invaild Argument"},
        {.name = "argument name the environment refuses",
         .call =
             [] {
                 PVEXA_PLUGIN plugin = nullptr;
                 VLIBPluginInit("share", "bad_env", &plugin);
                 // The result is not looked at here, because the failure under test comes later: a
                 // name with "=" in it cannot become an environment variable, and the action fails
                 // when it makes the environment.
                 VLIBPluginSetArg(plugin, "A=B", "x");
                 const int ret = VLIBPluginAction(VEXA_PLUGIN_PRE, plugin);
                 VLIBPluginExit(plugin);
                 return ret;
             },
         .ret = -1,
         .logged = "Plugin action Failed [0x8000"},
    };
    // The script has the version that "share" takes, so without the bad name it would run, and the
    // empty run list at the end is a real finding.
    Script("/usr/libexec/bad_env", "hook", "2.0");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app.ClearLog();
        // Set anew in each round, so a case that overwrote the code is caught by itself and does
        // not spoil the next. The failures show in the return value and the log instead.
        VLIBCErrorSet(VLIBC_ERR_NOT_FOUND, "caller.cpp", 12);
        EXPECT_EQ(c.ret, c.call());
        EXPECT_EQ(VLIBC_ERR_NOT_FOUND, VLIBCErrorCodeGet());
        EXPECT_TRUE(app.Logged(c.logged));
    }
    EXPECT_EQ(Lines{}, Runs()) << "a stage whose environment could not be made runs no script";
}

} // namespace
