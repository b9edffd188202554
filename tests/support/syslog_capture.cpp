/*
 * Captures syslog datagrams on a Unix socket and turns them into LogLine values. The constructor
 * binds the socket, so senders can queue datagrams before Start hands the descriptor to the
 * reader, which runs DrainSocket to record each one raw. Parsing waits until Lines, which syncs
 * with the reader and splits the records from offset clearedAt_ onward.
 */
#include "syslog_capture.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vexasim {
namespace {

// In the reader: every datagram queued, each one record (a datagram may hold
// line breaks of its own). The buffer is static: the reader allocates nothing.
char gDatagram[256 * 1024];

void DrainSocket(int socketFd, int recordsFd, void *)
{
    for (;;) {
        const ssize_t n = recv(socketFd, gDatagram, sizeof(gDatagram), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // An empty queue ends up here too, as EAGAIN from MSG_DONTWAIT; a zero-length datagram
            // does not, and is recorded.
            return;
        }
        RecordingProcess::Record(recordsFd, gDatagram, static_cast<std::size_t>(n));
    }
}

[[noreturn]] void Fail(const std::string &what)
{
    throw std::runtime_error("syslog capture: " + what + ": " + std::strerror(errno));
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
    // The first space must be the one after the colon, so "one: first" gives ident "one", while
    // "disk full: sda" stays whole as the message.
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
    // Equal size is refused too, since strcpy also writes a terminating NUL.
    if (socketPath.size() >= sizeof(addr.sun_path)) {
        throw std::runtime_error("syslog capture: socket path too long");
    }
    std::strcpy(addr.sun_path, socketPath.c_str());
    // A socket file left at this path would make bind fail with EADDRINUSE.
    unlink(socketPath.c_str());
    if (bind(socket_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) < 0) {
        Fail("bind");
    }
    // A deep queue: a burst of lines from a child waits less for the reader.
    const int size = 8 << 20;
    setsockopt(socket_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof(size));
}

SyslogCapture::~SyslogCapture()
{
    reader_.Stop();
    if (socket_ >= 0) {
        close(socket_);
    }
}

void SyslogCapture::Start()
{
    if (socket_ < 0) {
        return;
    }
    reader_.Start("vexasim-syslog", socket_, DrainSocket, nullptr);
    // The descriptor now belongs to the reader: the destructor must not close it, and a second
    // Start returns early.
    socket_ = -1;
}

void SyslogCapture::Stop()
{
    reader_.Stop();
}

std::vector<LogLine> SyslogCapture::Lines() const
{
    reader_.Sync();
    std::vector<LogLine> lines;
    for (const std::string &datagram : reader_.Records(clearedAt_)) {
        lines.push_back(ParseSyslogDatagram(datagram));
    }
    return lines;
}

void SyslogCapture::Clear()
{
    reader_.Sync();
    // Only the offset moves, past all records synced so far; the returned records are dropped.
    reader_.Records(clearedAt_, &clearedAt_);
}

} // namespace vexasim
