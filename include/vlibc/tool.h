// The one runner of outside programs for every library: an argument vector
// (never a shell, so text from configuration or patches stays one argument),
// optionally text on standard input (where secrets go, never on a command
// line), optionally the output captured whole or line by line, optionally a
// time limit. The wait status is judged one way: the exit status of a
// program that exited, -1 for anything else.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vlibc/proc.h"

namespace vlibc {

struct ToolRun {
    // Set-up steps of the child, the flags of VLIBCProcForkEx but
    // VLIBC_FORK_DOUBLE; VLIBCExec's set by default: streams on
    // "/dev/null", no named locks, PATH alone, a new session, "/" as working
    // folder. The child is started without a copy of this process
    // (posix_spawn): nothing of the caller's runs in it before the exec.
    int forkFlags = VLIBC_EXEC_FLAGS;
    // Seconds the tool may run; 0 for no limit. With a limit the tool leads
    // a process group of its own (its session's with VLIBC_FORK_SETSID),
    // and at the limit that whole group gets SIGTERM and, a moment later,
    // SIGKILL, so that nothing it started outlives the limit.
    unsigned timeoutSec = 0;
    // Standard output captured (into ToolResult::output, or line by line
    // through onLine); with captureStderr the error stream joins it.
    bool capture = false;
    bool captureStderr = false;
    // Each captured line without its line break, as it arrives; the last
    // line may lack a break. When set, ToolResult::output stays empty.
    std::function<void(std::string_view)> onLine;
    // Standard output (and with errToOutFd also error) into this descriptor
    // instead, a scratch file say; -1 for none.
    int outFd = -1;
    bool errToOutFd = false;
    // Given on standard input, which is then closed; written while the
    // output is read, so a tool may answer before it has read it all. A
    // tool that closes its input early ends the writing, not this process.
    std::string_view input;
    bool hasInput = false;
    // When not empty, the child's whole environment ("NAME=value").
    std::vector<std::string> env;
};

struct ToolResult {
    int status = -1;      // exit status 0-255; -1 when not run, killed or not waited for
    bool started = false; // the fork succeeded (the program may still not exist: 255)
    bool timedOut = false;
    int termSignal = 0; // the signal that ended it, when one did
    std::string output; // captured output, unless onLine took it
};

// A tool started as RunTool starts it and not yet waited for, for a caller
// with work of its own in the time the wait would leave idle. Wait feeds the
// tool, takes its output and reaps it as RunTool does; the time limit counts
// from the Wait. A tool still running when its StartedTool goes, its
// caller's work having failed or thrown before the Wait, is stopped there
// (SIGTERM, then SIGKILL; its whole group when it leads one) and reaped:
// no child outlives the call that started it. The input's text and what
// onLine refers to outlive the Wait.
class StartedTool {
public:
    StartedTool(const std::vector<std::string> &argv, const ToolRun &how);
    ~StartedTool();
    StartedTool(const StartedTool &) = delete;
    StartedTool &operator=(const StartedTool &) = delete;

    // The exit status, or -1 (also for a second Wait).
    int Wait(ToolResult *result = nullptr);

private:
    struct Child;
    std::unique_ptr<Child> child_;
};

// Runs argv[0] (a full path) with argv and waits: the exit status, or -1.
// Records no error code: callers record their own.
int RunTool(const std::vector<std::string> &argv, const ToolRun &how = {}, ToolResult *result = nullptr);
int RunTool(std::initializer_list<std::string_view> argv, const ToolRun &how = {}, ToolResult *result = nullptr);

// The argument vector as one text for log lines ("a b c").
std::string ToolCommandText(const std::vector<std::string> &argv);

} // namespace vlibc
