// The runner of outside programs that every library shares.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "proc_int.h"
#include "vlibc/owner.h"
#include "vlibc/tool.h"

namespace vlibc {
namespace {

using Clock = std::chrono::steady_clock;

// Without a pidfd (older kernels) the end of the child is looked for this often.
constexpr int kPollSliceMs = 10;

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
    ToolResult local;
    ToolResult &res = result ? *result : local;
    res = ToolResult{};
    if (argv.empty() || argv[0].empty()) {
        return -1;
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

    UniqueFd outRead, outWrite, inRead, inWrite;
    const bool capture = how.capture || how.captureStderr || static_cast<bool>(how.onLine);
    if (capture) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return -1;
        }
        outRead.reset(fds[0]);
        outWrite.reset(fds[1]);
    }
    if (how.hasInput) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            return -1;
        }
        inRead.reset(fds[0]);
        inWrite.reset(fds[1]);
    }

    core::internal::ChildWaitGuard sigchld;
    core::internal::SpawnStreams streams;
    streams.in = inRead.get();
    if (outWrite) {
        streams.out = outWrite.get();
        streams.err = how.captureStderr ? outWrite.get() : -1;
    } else if (how.outFd >= 0) {
        streams.out = how.outFd;
        streams.err = how.errToOutFd ? how.outFd : -1;
    }
    const pid_t pid = core::internal::SpawnProgram(args[0], args.data(), how.env.empty() ? nullptr : envp.data(),
                                                   how.forkFlags & ~VLIBC_FORK_DOUBLE, streams);
    if (pid < 0) {
        return -1;
    }
    if (pid == 0) {
        res.started = true;
        return res.status = core::internal::kNotStartedStatus;
    }
    res.started = true;
    outWrite.reset();
    inRead.reset();

    // A pidfd turns the child's end into something poll sees, so that the
    // output and the time limit are watched in one loop.
    UniqueFd pidFd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    const auto deadline = Clock::now() + std::chrono::seconds(how.timeoutSec);

    if (inWrite) {
        // A tool that does not read its input must not make us wait: the
        // write stops at the limit, and a closed pipe ends it.
        struct sigaction ignore {
        }, saved{};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &saved);
        std::size_t done = 0;
        fcntl(inWrite.get(), F_SETFL, O_NONBLOCK);
        while (done < how.input.size()) {
            const ssize_t n = write(inWrite.get(), how.input.data() + done, how.input.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 && errno == EAGAIN) {
                if (how.timeoutSec && Clock::now() >= deadline) {
                    break;
                }
                pollfd pfd{inWrite.get(), POLLOUT, 0};
                poll(&pfd, 1, kPollSliceMs);
                continue;
            }
            break;
        }
        sigaction(SIGPIPE, &saved, nullptr);
        inWrite.reset();
    }

    LineSplitter lines(how, &res.output);
    int status = 0;
    bool reaped = false;
    bool readOpen = static_cast<bool>(outRead);
    for (;;) {
        if (!reaped) {
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                reaped = true;
            } else if (done < 0 && errno != EINTR) {
                break;
            }
        }
        if (reaped && !readOpen) {
            break;
        }
        int waitMs = -1;
        if (how.timeoutSec) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                res.timedOut = !reaped;
                break;
            }
            waitMs = static_cast<int>(left.count());
        }
        pollfd pfds[2];
        nfds_t n = 0;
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
        if (readOpen && ready > 0 && (pfds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            char buf[4096];
            const ssize_t got = read(outRead.get(), buf, sizeof(buf));
            if (got > 0) {
                lines.Add(buf, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                readOpen = false;
            }
        } else if (reaped && readOpen && ready == 0) {
            readOpen = false;
        }
    }
    lines.Finish();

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

} // namespace vlibc
