#include "recording_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace vexasim {
namespace {

using Clock = std::chrono::steady_clock;
using RecordLength = std::uint32_t;

// A child that has not answered in this time is stuck or gone.
constexpr auto kAnswerLimit = std::chrono::seconds(60);

[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error("recording process: " + what + ": " + std::strerror(errno));
}

int MillisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Closes every descriptor but the standard streams and `keep`.
void CloseAllBut(int keep[], int count)
{
    for (int i = 1; i < count; ++i) {
        for (int j = i; j > 0 && keep[j - 1] > keep[j]; --j) {
            const int t = keep[j];
            keep[j] = keep[j - 1];
            keep[j - 1] = t;
        }
    }
    unsigned int from = 3;
    for (int i = 0; i <= count; ++i) {
        const unsigned int to = i < count ? static_cast<unsigned int>(keep[i]) : ~0U;
        if (to > from) {
            syscall(SYS_close_range, from, to - 1, 0U);
        }
        if (i < count) {
            from = static_cast<unsigned int>(keep[i]) + 1;
        }
    }
}

[[noreturn]] void ChildMain(pid_t parent, const char *name, int fd, int recordsFd, int controlFd,
                            RecordingProcess::Serve serve, void *context)
{
    // Gone with the test process, however it ends; never in the way of
    // signals the test sends to its own group.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(0);
    }
    prctl(PR_SET_NAME, name);
    setpgid(0, 0);
    for (const int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM}) {
        signal(sig, SIG_IGN);
    }
    // Nothing of the test's (its output pipes, files it waits on) stays
    // open in here.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            dup2(null, stream);
        }
    }
    int keep[] = {fd, recordsFd, controlFd};
    CloseAllBut(keep, 3);

    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {controlFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            _exit(3);
        }
        if (fds[0].revents & POLLIN) {
            serve(fd, recordsFd, context);
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            char ask = 0;
            const ssize_t n = recv(controlFd, &ask, 1, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // Whatever was ready before the question is served first.
            serve(fd, recordsFd, context);
            if (n <= 0 || ask == 'q') {
                _exit(0);
            }
            const char done = 's';
            (void)!send(controlFd, &done, 1, MSG_NOSIGNAL);
        }
    }
}

} // namespace

RecordingProcess::RecordingProcess()
{
    records_ = memfd_create("vexasim-records", MFD_CLOEXEC);
    if (records_ < 0) {
        Fail("memfd_create");
    }
}

RecordingProcess::~RecordingProcess()
{
    Stop();
    if (records_ >= 0) {
        close(records_);
    }
}

void RecordingProcess::Record(int recordsFd, const char *data, std::size_t size)
{
    // One write, so that a reader sees a record whole or not yet at all
    // (the reader also leaves a record cut short for the next read).
    RecordLength length = static_cast<RecordLength>(size);
    iovec parts[2] = {{&length, sizeof(length)}, {const_cast<char *>(data), size}};
    std::size_t left = sizeof(length) + size;
    while (left > 0) {
        ssize_t n = writev(recordsFd, parts, 2);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        left -= static_cast<std::size_t>(n);
        for (iovec &part : parts) {
            const std::size_t used = std::min(part.iov_len, static_cast<std::size_t>(n));
            part.iov_base = static_cast<char *>(part.iov_base) + used;
            part.iov_len -= used;
            n -= static_cast<ssize_t>(used);
        }
    }
}

void RecordingProcess::Start(const char *name, int fd, Serve serve, void *context)
{
    if (child_ >= 0) {
        return;
    }
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) < 0) {
        Fail("socketpair");
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(ends[0]);
        close(ends[1]);
        Fail("fork");
    }
    if (pid == 0) {
        close(ends[0]);
        ChildMain(parent, name, fd, records_, ends[1], serve, context);
    }
    close(ends[1]);
    control_ = ends[0];
    child_ = pid;
    owner_ = parent;
    // Only the child serves it: once the child is gone, a peer gets an
    // error at once instead of waiting on a queue nobody reads.
    close(fd);
}

int RecordingProcess::Ask(char what) const
{
    ssize_t sent;
    while ((sent = send(control_, &what, 1, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (sent != 1) {
        return 0;
    }
    const auto deadline = Clock::now() + kAnswerLimit;
    for (;;) {
        pollfd pfd{control_, POLLIN, 0};
        const int ready = poll(&pfd, 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return -1;
        }
        char answer = 0;
        const ssize_t n = recv(control_, &answer, 1, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n == 1 ? 1 : 0;
    }
}

void RecordingProcess::Stop()
{
    // A forked child of the test that runs this leaves the parent's helper
    // alone.
    if (child_ < 0 || getpid() != owner_) {
        return;
    }
    // The child answers 'q' by ending, which closes its end; an answer is
    // one left over from a sync that gave up waiting for it.
    int answer;
    while ((answer = Ask('q')) == 1) {
    }
    if (answer < 0) {
        kill(child_, SIGKILL);
    }
    while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(control_);
    control_ = -1;
    child_ = -1;
}

void RecordingProcess::Sync() const
{
    if (child_ < 0 || getpid() != owner_) {
        return;
    }
    const int answer = Ask('s');
    if (answer < 0) {
        errno = ETIMEDOUT;
        Fail("the helper process does not answer");
    }
    if (answer == 0) {
        Fail("the helper process has gone");
    }
}

std::vector<std::string> RecordingProcess::Records(off_t from, off_t *end) const
{
    struct stat st {};
    if (fstat(records_, &st) != 0) {
        Fail("fstat");
    }
    std::string bytes(static_cast<std::size_t>(st.st_size > from ? st.st_size - from : 0), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = pread(records_, bytes.data() + got, bytes.size() - got, from + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    // A record the child is still writing (taken after the sync) is left
    // for the next call.
    std::vector<std::string> records;
    std::size_t at = 0;
    while (got - at >= sizeof(RecordLength)) {
        RecordLength length;
        std::memcpy(&length, bytes.data() + at, sizeof(length));
        if (got - at - sizeof(length) < length) {
            break;
        }
        records.push_back(bytes.substr(at + sizeof(length), length));
        at += sizeof(length) + length;
    }
    if (end) {
        *end = from + static_cast<off_t>(at);
    }
    return records;
}

} // namespace vexasim
