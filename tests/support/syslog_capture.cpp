#include "syslog_capture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vexasim {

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
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        throw std::runtime_error("syslog capture: socket failed");
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof(addr.sun_path)) {
        throw std::runtime_error("syslog capture: socket path too long");
    }
    std::strcpy(addr.sun_path, socketPath.c_str());
    unlink(socketPath.c_str());
    if (bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) < 0) {
        throw std::runtime_error("syslog capture: bind failed");
    }
    // A deep queue: a burst of lines from a child must not be dropped
    // while the thread is scheduled out.
    const int size = 8 << 20;
    setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof(size));
    if (pipe2(wake_, O_CLOEXEC) < 0) {
        throw std::runtime_error("syslog capture: pipe failed");
    }
}

SyslogCapture::~SyslogCapture()
{
    Stop();
    for (int fd : {fd_, wake_[0], wake_[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void SyslogCapture::Start()
{
    thread_ = std::thread([this] { Loop(); });
}

void SyslogCapture::Stop()
{
    if (!thread_.joinable()) {
        return;
    }
    const char c = 'q';
    (void)write(wake_[1], &c, 1);
    thread_.join();
    Drain();
}

void SyslogCapture::Drain()
{
    // One reader at a time, so that lines keep the order they were sent in.
    std::lock_guard<std::mutex> lock(mutex_);
    char buf[65536];
    for (;;) {
        const ssize_t n = recv(fd_, buf, sizeof(buf), MSG_DONTWAIT);
        if (n < 0) {
            return;
        }
        lines_.push_back(ParseSyslogDatagram(std::string(buf, static_cast<std::size_t>(n))));
    }
}

void SyslogCapture::Loop()
{
    for (;;) {
        pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            continue;
        }
        if (fds[0].revents & POLLIN) {
            Drain();
        }
        if (fds[1].revents & POLLIN) {
            return;
        }
    }
}

std::vector<LogLine> SyslogCapture::Lines() const
{
    // Lines sent just before this call may still be queued: take them first.
    const_cast<SyslogCapture *>(this)->Drain();
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

void SyslogCapture::Clear()
{
    Drain();
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

} // namespace vexasim
