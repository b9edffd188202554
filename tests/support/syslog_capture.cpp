#include "syslog_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vexasim {
namespace {

using Clock = std::chrono::steady_clock;

// A reader that has not answered in this time is stuck or gone: the test
// fails with that instead of waiting with it.
constexpr auto kAnswerLimit = std::chrono::seconds(60);

using RecordLength = std::uint32_t;

[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error("syslog capture: " + what + ": " + std::strerror(errno));
}

int MillisecondsUntil(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The reader, in the forked child: system calls only, no allocation, so
// that it runs whatever another thread of the test held at the fork.

void WriteAll(int fd, const char *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Each datagram as one record: its length, then its bytes (a datagram may
// hold line breaks of its own).
char gDatagram[sizeof(RecordLength) + 256 * 1024];

void DrainSocket(int socketFd, int recordsFd)
{
    for (;;) {
        const ssize_t n = recv(socketFd, gDatagram + sizeof(RecordLength), sizeof(gDatagram) - sizeof(RecordLength),
                               MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return;
        }
        const RecordLength length = static_cast<RecordLength>(n);
        std::memcpy(gDatagram, &length, sizeof(length));
        WriteAll(recordsFd, gDatagram, sizeof(length) + length);
    }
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

[[noreturn]] void ReaderMain(pid_t parent, int socketFd, int recordsFd, int controlFd)
{
    // Gone with the test process, however it ends; never in the way of
    // signals the test sends to its own group.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) {
        _exit(0);
    }
    prctl(PR_SET_NAME, "vexasim-syslog");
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
    int keep[] = {socketFd, recordsFd, controlFd};
    CloseAllBut(keep, 3);

    for (;;) {
        pollfd fds[2] = {{socketFd, POLLIN, 0}, {controlFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            _exit(3);
        }
        if (fds[0].revents & POLLIN) {
            DrainSocket(socketFd, recordsFd);
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            char ask = 0;
            const ssize_t n = recv(controlFd, &ask, 1, 0);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // Whatever was queued before the question is taken first.
            DrainSocket(socketFd, recordsFd);
            if (n <= 0 || ask == 'q') {
                _exit(0);
            }
            const char done = 's';
            (void)!send(controlFd, &done, 1, MSG_NOSIGNAL);
        }
    }
}

} // namespace

LogLine ParseSyslogDatagram(const std::string &datagram)
{
    LogLine line;
    std::string rest = datagram;
    if (rest.size() > 2 && rest[0] == '<') {
        const std::size_t close = rest.find('>');
        if (close != std::string::npos) {
            line.priority = std::atoi(rest.substr(1, close - 1).c_str());
            rest = rest.substr(close + 1);
        }
    }
    // "Mmm dd hh:mm:ss " is 16 characters.
    if (rest.size() >= 16 && rest[3] == ' ' && rest[6] == ' ' && rest[9] == ':' && rest[15] == ' ') {
        rest = rest.substr(16);
    }
    const std::size_t colon = rest.find(": ");
    if (colon != std::string::npos && rest.find(' ') >= colon) {
        line.ident = rest.substr(0, colon);
        rest = rest.substr(colon + 2);
    }
    while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\0')) {
        rest.pop_back();
    }
    line.message = rest;
    return line;
}

SyslogCapture::SyslogCapture(const std::string &socketPath)
{
    socket_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket_ < 0) {
        Fail("socket");
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof(addr.sun_path)) {
        throw std::runtime_error("syslog capture: socket path too long");
    }
    std::strcpy(addr.sun_path, socketPath.c_str());
    unlink(socketPath.c_str());
    if (bind(socket_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) < 0) {
        Fail("bind");
    }
    // A deep queue: a burst of lines from a child waits less for the reader.
    const int size = 8 << 20;
    setsockopt(socket_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof(size));
    records_ = memfd_create("vexasim-syslog", MFD_CLOEXEC);
    if (records_ < 0) {
        Fail("memfd_create");
    }
}

SyslogCapture::~SyslogCapture()
{
    Stop();
    for (int fd : {socket_, records_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void SyslogCapture::Start()
{
    if (reader_ >= 0 || socket_ < 0) {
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
        ReaderMain(parent, socket_, records_, ends[1]);
    }
    close(ends[1]);
    control_ = ends[0];
    reader_ = pid;
    owner_ = parent;
    // Only the reader holds the socket: once it is gone, a sender gets an
    // error at once instead of waiting on a queue nobody reads.
    close(socket_);
    socket_ = -1;
}

void SyslogCapture::Stop()
{
    // A forked child of the test that runs this leaves the parent's reader
    // alone.
    if (reader_ < 0 || getpid() != owner_) {
        return;
    }
    const char quit = 'q';
    (void)!send(control_, &quit, 1, MSG_NOSIGNAL);
    // The reader's end closes when it has exited.
    const auto deadline = Clock::now() + kAnswerLimit;
    for (;;) {
        pollfd pfd{control_, POLLIN, 0};
        const int ready = poll(&pfd, 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        char c;
        if (ready > 0 && recv(control_, &c, 1, MSG_DONTWAIT) > 0) {
            continue;
        }
        if (ready <= 0) {
            kill(reader_, SIGKILL);
        }
        break;
    }
    while (waitpid(reader_, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(control_);
    control_ = -1;
    reader_ = -1;
}

void SyslogCapture::Sync() const
{
    if (reader_ < 0 || getpid() != owner_) {
        return;
    }
    const char ask = 's';
    ssize_t sent;
    while ((sent = send(control_, &ask, 1, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
    }
    if (sent != 1) {
        Fail("the log reader has gone");
    }
    const auto deadline = Clock::now() + kAnswerLimit;
    for (;;) {
        pollfd pfd{control_, POLLIN, 0};
        const int ready = poll(&pfd, 1, MillisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready == 0) {
            errno = ETIMEDOUT;
            Fail("the log reader does not answer");
        }
        char answer = 0;
        const ssize_t n = recv(control_, &answer, 1, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n != 1) {
            Fail("the log reader has gone");
        }
        return;
    }
}

std::vector<LogLine> SyslogCapture::Lines() const
{
    Sync();
    return ReadRecords(nullptr);
}

void SyslogCapture::Clear()
{
    Sync();
    off_t end = clearedAt_;
    ReadRecords(&end);
    clearedAt_ = end;
}

std::vector<LogLine> SyslogCapture::ReadRecords(off_t *end) const
{
    struct stat st {};
    if (fstat(records_, &st) != 0) {
        Fail("fstat");
    }
    std::string bytes(static_cast<std::size_t>(st.st_size > clearedAt_ ? st.st_size - clearedAt_ : 0), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = pread(records_, bytes.data() + got, bytes.size() - got, clearedAt_ + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    // A record the reader is still writing (a line sent after the sync) is
    // left for the next call.
    std::vector<LogLine> lines;
    std::size_t at = 0;
    while (got - at >= sizeof(RecordLength)) {
        RecordLength length;
        std::memcpy(&length, bytes.data() + at, sizeof(length));
        if (got - at - sizeof(length) < length) {
            break;
        }
        lines.push_back(ParseSyslogDatagram(bytes.substr(at + sizeof(length), length)));
        at += sizeof(length) + length;
    }
    if (end) {
        *end = clearedAt_ + static_cast<off_t>(at);
    }
    return lines;
}

} // namespace vexasim
