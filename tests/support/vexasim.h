// The simulated appliance: a test enters it, runs the system's code on the
// appliance's absolute paths, and leaves this machine as it was.
//
// Entering unshares the mount, IPC, UTS and network namespaces of the calling
// process and changes its root to a fresh tmpfs built from fixture files, with
// this machine's programs and libraries reachable read-only. Leaving joins the
// original namespaces again. See README.md beside this file.
#pragma once

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vexasim {

// One scripted answer of a recording fake.
struct FakeResponse {
    int status = 0;
    std::string out;
    std::string err;
};

// An answer given whenever the start's arguments hold these words in this
// order (others may stand between them), whatever the turn; it takes no
// turn of the answers used in turn.
struct FakeRule {
    std::vector<std::string> words;
    FakeResponse response;
};

// How a recording fake behaves: the first rule whose words match answers;
// otherwise its answers are used in turn (the last one repeats). It records
// the environment variables named and, when asked, its standard input.
struct FakeSpec {
    std::vector<FakeRule> rules;
    std::vector<FakeResponse> responses{FakeResponse{}};
    std::vector<std::string> recordEnv;
    bool recordStdin = false;
};

// One start of a fake: its path, arguments (argv[1..]) and what it recorded.
struct FakeCall {
    std::string path;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    std::string stdinText;
};

// A line of the captured system log.
struct LogLine {
    int priority = -1; // facility and level as sent, -1 when unparsed
    std::string ident;
    std::string message; // without a trailing newline
};

struct RunResult {
    int status = -1; // exit status, or 128 + signal when killed
    bool signaled = false;
    std::string out;
    std::string err;
};

class SyslogCapture;

class Appliance {
public:
    Appliance();
    ~Appliance();
    Appliance(const Appliance &) = delete;
    Appliance &operator=(const Appliance &) = delete;

    // Files of the appliance (plain paths: the process is inside it).
    static void WriteFile(const std::string &path, const std::string &content, mode_t mode = 0644);
    static std::string ReadFile(const std::string &path);
    static bool Exists(const std::string &path);
    static void MakeDirs(const std::string &path, mode_t mode = 0755);

    // Replaces a kernel file under /proc with fixture text (also one that the
    // kernel lacks, such as "/proc/sys/kernel/vexa_dyn_module"); the rest of
    // /proc stays the real one. RemoveProcFile makes a fixture file vanish.
    void SetProcFile(const std::string &path, const std::string &content);
    void RemoveProcFile(const std::string &path);

    // Places a recording fake at any path ("/bin/mount", "/usr/bin/cksum").
    void InstallFake(const std::string &path, const FakeSpec &spec = FakeSpec{});
    // Places a shell script (run by this machine's /bin/sh) at any path.
    static void InstallScript(const std::string &path, const std::string &body);
    // The starts of fakes, oldest first; only those of `path` when given.
    std::vector<FakeCall> Calls(const std::string &path = "") const;
    // Places the appliance's process lister "/bin/ps": it takes the
    // appliance's options and prints a header and, for each process of the
    // real table, a line beginning with its pid.
    static void InstallProcessLister();

    // The system log as captured so far.
    std::vector<LogLine> LogLines() const;
    bool Logged(const std::string &substring) const;
    void ClearLog();

    // Runs a program of the appliance in a child and waits for it (with a
    // limit of `timeoutSec`, after which it is killed). `env` adds
    // "NAME=value" entries, replacing those of the same name.
    RunResult Run(const std::vector<std::string> &argv, const std::string &stdinText = "", int timeoutSec = 120,
                  const std::vector<std::string> &env = {}) const;
    // The program under test, linked into the appliance at `path`.
    static void InstallUpdater(const std::string &path);

    // The appliance's root as this machine names it (outside the namespace).
    const std::string &HostRoot() const { return hostRoot_; }

private:
    void Enter();
    void Leave();
    void BuildRoot();
    void ShadowProcDir(const std::string &dir);
    void OverlayProcFile(const std::string &path, const std::string &fixture);

    std::string hostRoot_;
    int savedNs_[4] = {-1, -1, -1, -1};
    int savedCwd_ = -1;
    std::vector<std::string> shadowedDirs_;
    std::unique_ptr<SyslogCapture> syslog_;
};

// Paths inside the appliance that the harness keeps for itself.
inline constexpr const char *kSimDir = "/.vexasim";
inline constexpr const char *kFakeBinary = "/.vexasim/bin/vexasim_fake";
inline constexpr const char *kProcessListerBinary = "/.vexasim/bin/vexasim_ps";
inline constexpr const char *kUpdaterBinary = "/.vexasim/build/updater";
inline constexpr const char *kCallLog = "/.vexasim/calls.log";

} // namespace vexasim
