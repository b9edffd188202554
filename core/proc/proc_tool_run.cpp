// The runner of outside programs that every library shares.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>

#include "proc_int.h"
#include "vlibc/owner.h"
#include "vlibc/tool.h"

namespace vlibc {
namespace {

using Clock = std::chrono::steady_clock;

// Without a pidfd (older kernels) the end of the child is looked for this often.
constexpr int kPollSliceMs = 10;
// Output is taken from the pipe in pieces of this size.
constexpr std::size_t kReadChunk = 16384;
// No place in the poll set.
constexpr nfds_t kNone = ~nfds_t{0};

// SIGPIPE blocked for one call: a write to a tool that closed its input then
// ends with EPIPE instead of ending this process, and the process's own
// handling of the signal is never changed. The SIGPIPE such a write raised
// is taken off the pending set before the mask is put back, so that it is
// never delivered; one that was pending before the call stays.
class PipeSignalBlock {
public:
    PipeSignalBlock()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        pendingBefore_ = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
        blocked_ = sigprocmask(SIG_BLOCK, &pipe_, &saved_) == 0;
    }
    ~PipeSignalBlock()
    {
        if (!blocked_) {
            return;
        }
        sigset_t pending;
        if (!pendingBefore_ && sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            while (sigtimedwait(&pipe_, nullptr, &now) < 0 && errno == EINTR) {
            }
        }
        sigprocmask(SIG_SETMASK, &saved_, nullptr);
    }
    PipeSignalBlock(const PipeSignalBlock &) = delete;
    PipeSignalBlock &operator=(const PipeSignalBlock &) = delete;

private:
    sigset_t pipe_{};
    sigset_t saved_{};
    bool pendingBefore_ = false;
    bool blocked_ = false;
};

// Writes what the pipe takes now of the input from *pFed on: true while
// there is more to write, false when all of it is written or the pipe
// refused it (the tool closed its end: EPIPE).
bool Feed(int fd, std::string_view input, std::size_t *pFed)
{
    while (*pFed < input.size()) {
        const ssize_t n = write(fd, input.data() + *pFed, input.size() - *pFed);
        if (n > 0) {
            *pFed += static_cast<std::size_t>(n);
        } else if (n == 0 || errno == EAGAIN) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
    return false;
}

class LineSplitter {
public:
    LineSplitter(const ToolRun &how, std::string *whole) : how_(how), whole_(whole) {}
    void Add(const char *data, std::size_t n)
    {
        if (!how_.onLine) {
            whole_->append(data, n);
            return;
        }
        pending_.append(data, n);
        std::size_t start = 0;
        for (std::size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
            how_.onLine(std::string_view(pending_).substr(start, nl - start));
        }
        pending_.erase(0, start);
    }
    void Finish()
    {
        if (how_.onLine && !pending_.empty()) {
            how_.onLine(pending_);
            pending_.clear();
        }
    }

private:
    const ToolRun &how_;
    std::string *whole_;
    std::string pending_;
};

} // namespace

// One started tool: what its start made, kept for its pump and its reap.
struct StartedTool::Child {
    // Made first and so put back last, once the child is reaped.
    core::internal::ChildWaitGuard sigchld;
    ToolRun how;
    ToolResult res;
    pid_t pid = -1; // the child to reap; -1 none (not started, or reaped)
    UniqueFd outRead;
    UniqueFd inWrite;
};

StartedTool::StartedTool(const std::vector<std::string> &argv, const ToolRun &how) : child_(std::make_unique<Child>())
{
    Child &c = *child_;
    c.how = how;
    if (argv.empty() || argv[0].empty()) {
        return;
    }
    // Everything the child uses is built before it is made: nothing of
    // ours runs in it.
    std::vector<char *> args;
    for (const std::string &arg : argv) {
        args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char *> envp;
    for (const std::string &e : how.env) {
        envp.push_back(const_cast<char *>(e.c_str()));
    }
    envp.push_back(nullptr);

    UniqueFd outWrite, inRead;
    const bool capture = how.capture || how.captureStderr || static_cast<bool>(how.onLine);
    int fds[2];
    if (capture) {
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        c.outRead.reset(fds[0]);
        outWrite.reset(fds[1]);
    }
    if (how.hasInput) {
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        inRead.reset(fds[0]);
        c.inWrite.reset(fds[1]);
    }

    core::internal::SpawnStreams streams;
    streams.in = inRead.get();
    if (outWrite) {
        streams.out = outWrite.get();
        streams.err = how.captureStderr ? outWrite.get() : -1;
    } else if (how.outFd >= 0) {
        streams.out = how.outFd;
        streams.err = how.errToOutFd ? how.outFd : -1;
    }
    // With a limit the tool leads a process group of its own, whatever the
    // flags, so that the stop at the limit reaches what it started too.
    const pid_t pid = core::internal::SpawnProgram(args[0], args.data(), how.env.empty() ? nullptr : envp.data(),
                                                   how.forkFlags & ~VLIBC_FORK_DOUBLE, streams, how.timeoutSec != 0);
    if (pid < 0) {
        return;
    }
    c.res.started = true;
    if (pid == 0) {
        c.res.status = core::internal::kNotStartedStatus;
        return;
    }
    c.pid = pid;
}

StartedTool::~StartedTool()
{
    Child &c = *child_;
    if (c.pid <= 0) {
        return;
    }
    // Never waited for: the caller's work before the wait failed. The tool
    // is stopped, with what it started when it leads a group, and reaped
    // here, so that it does not outlive the call that started it.
    c.inWrite.reset();
    c.outRead.reset();
    core::internal::StopChild(c.pid);
    core::internal::WaitChild(c.pid, -1);
}

namespace {

// Feeds the tool its input and takes its output until it has ended and its
// output is taken, or its time is up (res.timedOut). Whether it was reaped,
// with its wait status.
bool Pump(pid_t pid, const ToolRun &how, UniqueFd &outRead, UniqueFd &inWrite, ToolResult &res, int *pStatus)
{
    // A pidfd turns the child's end into something poll sees, so that the
    // input, the output and the time limit are watched in one loop.
    UniqueFd pidFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    const bool limited = how.timeoutSec != 0;
    const auto deadline = Clock::now() + std::chrono::seconds(how.timeoutSec);

    // The input is fed while the output is drained: a tool that writes as
    // it reads (one that echoes its input) stops reading once the output
    // pipe is full, and would wait for us for ever if we wrote all of the
    // input first. SIGPIPE is blocked only now, after the start, so that
    // the tool does not inherit the block.
    std::optional<PipeSignalBlock> pipeBlock;
    std::size_t fed = 0;
    if (inWrite) {
        pipeBlock.emplace();
        fcntl(inWrite.get(), F_SETFL, fcntl(inWrite.get(), F_GETFL) | O_NONBLOCK);
        if (how.input.empty()) {
            inWrite.reset();
        }
    }

    LineSplitter lines(how, &res.output);
    bool reaped = false;
    bool readOpen = static_cast<bool>(outRead);
    for (;;) {
        if (!reaped) {
            const pid_t done = waitpid(pid, pStatus, WNOHANG);
            if (done == pid) {
                reaped = true;
                // The input was for the tool; whatever it left holding the
                // pipe gets no more of it.
                inWrite.reset();
            } else if (done < 0 && errno != EINTR) {
                break;
            }
        }
        if (reaped && !readOpen) {
            break;
        }
        int waitMs = -1;
        if (limited) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                res.timedOut = !reaped;
                break;
            }
            waitMs = static_cast<int>(left.count());
        }
        pollfd pfds[3];
        nfds_t n = 0;
        const nfds_t inAt = inWrite ? n : kNone;
        if (inWrite) {
            pfds[n++] = pollfd{inWrite.get(), POLLOUT, 0};
        }
        const nfds_t outAt = readOpen ? n : kNone;
        if (readOpen) {
            pfds[n++] = pollfd{outRead.get(), POLLIN, 0};
        }
        if (!reaped) {
            if (pidFd) {
                pfds[n++] = pollfd{pidFd.get(), POLLIN, 0};
            } else if (waitMs < 0 || waitMs > kPollSliceMs) {
                waitMs = kPollSliceMs;
            }
        }
        if (reaped && readOpen) {
            // The tool ended: what it wrote is in the pipe now. A daemon it
            // left behind may hold the pipe open, so take only what is there.
            waitMs = 0;
        }
        const int ready = poll(pfds, n, waitMs);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (ready <= 0) {
            readOpen = readOpen && !(ready == 0 && reaped);
            continue;
        }
        if (inAt != kNone && pfds[inAt].revents != 0 && !Feed(inWrite.get(), how.input, &fed)) {
            // All of it written, or the tool closed its input: it gets EOF.
            inWrite.reset();
        }
        if (outAt != kNone && (pfds[outAt].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[kReadChunk];
            const ssize_t got = read(outRead.get(), buf, sizeof(buf));
            if (got > 0) {
                lines.Add(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                readOpen = false;
            }
        }
    }
    inWrite.reset();
    pipeBlock.reset();
    lines.Finish();
    return reaped;
}

// Reaps the tool the pump left, stopped first when its time was up, and
// judges its status: the exit status, or -1.
int Reap(pid_t pid, bool reaped, int status, ToolResult &res)
{
    if (!reaped) {
        if (res.timedOut) {
            core::internal::StopChild(pid);
        }
        for (;;) {
            if (waitpid(pid, &status, 0) == pid) {
                reaped = true;
                break;
            }
            if (errno != EINTR) {
                break;
            }
        }
    }
    if (!reaped) {
        return res.status = -1;
    }
    if (WIFSIGNALED(status)) {
        res.termSignal = WTERMSIG(status);
    }
    res.status = (!res.timedOut && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return res.status;
}

} // namespace

int StartedTool::Wait(ToolResult *result)
{
    Child &c = *child_;
    if (c.pid > 0) {
        int status = 0;
        const bool reaped = Pump(c.pid, c.how, c.outRead, c.inWrite, c.res, &status);
        Reap(c.pid, reaped, status, c.res);
        c.pid = -1;
        c.outRead.reset();
    }
    const int rc = c.res.status;
    if (result) {
        *result = std::move(c.res);
    }
    c.res = ToolResult{};
    return rc;
}

std::string ToolCommandText(const std::vector<std::string> &argv)
{
    std::string text;
    for (const std::string &arg : argv) {
        if (!text.empty()) {
            text += ' ';
        }
        text += arg;
    }
    return text;
}

int RunTool(std::initializer_list<std::string_view> argv, const ToolRun &how, ToolResult *result)
{
    std::vector<std::string> args;
    args.reserve(argv.size());
    for (std::string_view arg : argv) {
        args.emplace_back(arg);
    }
    return RunTool(args, how, result);
}

int RunTool(const std::vector<std::string> &argv, const ToolRun &how, ToolResult *result)
{
    return StartedTool(argv, how).Wait(result);
}

} // namespace vlibc
