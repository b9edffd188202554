// The captured system log: no thread in the test process, nothing lost or
// reordered, no sender kept waiting, and a reader that never outlives its
// test or leaves it waiting.
#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "appliance_test.h"
#include "syslog_capture.h"

namespace {

using vexasim::Appliance;
using vexasim::LogLine;
using vexasim::SyslogCapture;

constexpr const char *kSocket = "/tmp/capture.sock";

// Sends one datagram to the socket at `path`: 0, or the errno of the send.
int Send(const char *path, const std::string &datagram)
{
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return errno;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path);
    const ssize_t n =
        sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    const int err = n < 0 ? errno : 0;
    close(fd);
    return err;
}

std::vector<std::string> Messages(const std::vector<LogLine> &lines)
{
    std::vector<std::string> messages;
    for (const LogLine &line : lines) {
        messages.push_back(line.message);
    }
    return messages;
}

// Whether the process is gone (or only waits to be reaped).
bool Gone(pid_t pid)
{
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    if (!Appliance::Exists(stat)) {
        return true;
    }
    const std::string text = Appliance::ReadFile(stat);
    const std::size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

bool GoneWithin(pid_t pid, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!Gone(pid)) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Waits for a child for at most `limit`; a child still running then is
// killed, and false tells the caller it was kept waiting.
bool ExitedWithin(pid_t pid, std::chrono::seconds limit, int *status)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid) {
            return true;
        }
        if (done < 0 && errno != EINTR) {
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

class SyslogCaptureTest : public vexasim::ApplianceTest {};

// A child forked while another thread of the parent holds an allocator lock
// inherits the lock held and waits for it for ever as soon as it allocates:
// the appliance must leave the test process as single-threaded as it was.
TEST_F(SyslogCaptureTest, LeavesTheTestProcessWithOneThread)
{
    std::size_t threads = 0;
    DIR *dir = opendir("/proc/self/task");
    ASSERT_NE(nullptr, dir);
    while (const dirent *entry = readdir(dir)) {
        threads += entry->d_name[0] != '.';
    }
    closedir(dir);
    EXPECT_EQ(1u, threads);
}

// The queue of a datagram socket holds only a few lines: a sender that
// logs many without the test reading in between must still never wait.
TEST_F(SyslogCaptureTest, ManyLinesAreTakenWithoutTheTestReading)
{
    constexpr int kLines = 3000;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int i = 0; i < kLines; ++i) {
            syslog(LOG_INFO, "burst %d", i);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_TRUE(ExitedWithin(child, std::chrono::seconds(60), &status)) << "the sender was kept waiting";
    syslog(LOG_INFO, "after the burst");

    std::vector<std::string> expected;
    for (int i = 0; i < kLines; ++i) {
        expected.push_back("burst " + std::to_string(i));
    }
    expected.push_back("after the burst");
    EXPECT_EQ(expected, Messages(app.LogLines()));
}

// One datagram is one line, whatever it holds.
TEST_F(SyslogCaptureTest, ALineKeepsItsOwnLineBreaks)
{
    syslog(LOG_ERR, "first part\nsecond part");
    const std::vector<LogLine> lines = app.LogLines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ("first part\nsecond part", lines[0].message);
    EXPECT_EQ(LOG_USER | LOG_ERR, lines[0].priority);
}

TEST_F(SyslogCaptureTest, ReaderLifeAndClearing)
{
    SyslogCapture capture(kSocket);
    capture.Start();
    const pid_t reader = capture.ReaderPid();
    ASSERT_GT(reader, 0);

    ASSERT_EQ(0, Send(kSocket, "<14>Dec 16 02:30:00 one: first"));
    ASSERT_EQ(0, Send(kSocket, "<14>Dec 16 02:30:01 two: second"));
    EXPECT_EQ((std::vector<std::string>{"first", "second"}), Messages(capture.Lines()));

    capture.Clear();
    EXPECT_TRUE(capture.Lines().empty());
    ASSERT_EQ(0, Send(kSocket, "<14>Dec 16 02:30:02 three: third"));

    // What was queued when it stops is still taken; afterwards a sender
    // is refused at once instead of waiting on a queue nobody reads.
    capture.Stop();
    EXPECT_EQ(-1, capture.ReaderPid());
    EXPECT_TRUE(Gone(reader));
    EXPECT_EQ((std::vector<std::string>{"third"}), Messages(capture.Lines()));
    EXPECT_EQ(ECONNREFUSED, Send(kSocket, "<14>Dec 16 02:30:03 four: late"));
}

// A reader that died is an error of the test, never a wait.
TEST_F(SyslogCaptureTest, AGoneReaderFailsTheReadInsteadOfHangingIt)
{
    SyslogCapture capture(kSocket);
    capture.Start();
    ASSERT_EQ(0, kill(capture.ReaderPid(), SIGKILL));
    EXPECT_THROW(capture.Lines(), std::runtime_error);
    capture.Stop();
    EXPECT_EQ(-1, capture.ReaderPid());
}

// A test process that dies (a crash, ctest's time limit) takes its reader
// with it: none is left behind holding the appliance's namespace.
TEST_F(SyslogCaptureTest, TheReaderEndsWithTheTestProcess)
{
    int pipeFds[2];
    ASSERT_EQ(0, pipe(pipeFds));
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        close(pipeFds[0]);
        SyslogCapture capture(kSocket);
        capture.Start();
        const pid_t reader = capture.ReaderPid();
        (void)!write(pipeFds[1], &reader, sizeof(reader));
        pause();
        _exit(0);
    }
    close(pipeFds[1]);
    pid_t reader = -1;
    const bool got = read(pipeFds[0], &reader, sizeof(reader)) == static_cast<ssize_t>(sizeof(reader));
    close(pipeFds[0]);
    kill(test, SIGKILL);
    int status = 0;
    waitpid(test, &status, 0);
    ASSERT_TRUE(got);
    ASSERT_GT(reader, 0);
    EXPECT_TRUE(GoneWithin(reader, std::chrono::seconds(10)));
}

} // namespace
