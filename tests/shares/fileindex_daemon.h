// The file-index daemon as the share tests need it: a listener on the
// appliance's "/tmp/fileindexd.sck" that reads exactly the 500 bytes of each
// request, keeps them, and answers with the scripted 4-byte reply. Make it
// inside an entered appliance; it stops when it goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sharetest {

class FileIndexDaemon {
public:
    static constexpr std::size_t kRequestSize = 500;

    explicit FileIndexDaemon(int32_t reply = 0) : reply_(reply)
    {
        listen_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr {};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, "/tmp/fileindexd.sck");
        unlink(addr.sun_path);
        ok_ = listen_ >= 0 && bind(listen_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 &&
              listen(listen_, 8) == 0 && pipe2(stop_, O_CLOEXEC) == 0;
        if (ok_) {
            thread_ = std::thread([this] { Serve(); });
        }
    }
    ~FileIndexDaemon()
    {
        if (thread_.joinable()) {
            (void)!write(stop_[1], "x", 1);
            thread_.join();
        }
        for (int fd : {listen_, stop_[0], stop_[1]}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        unlink("/tmp/fileindexd.sck");
    }
    FileIndexDaemon(const FileIndexDaemon &) = delete;
    FileIndexDaemon &operator=(const FileIndexDaemon &) = delete;

    bool Ok() const { return ok_; }
    // Each request received, as its bytes (fewer than 500 when the sender
    // closed early).
    std::vector<std::string> Requests()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    void Serve()
    {
        for (;;) {
            pollfd fds[2] = {{listen_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            // The code under test starts programs: their SIGCHLD may
            // interrupt the wait.
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            if (fds[1].revents & POLLIN) {
                return;
            }
            const int conn = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn < 0) {
                continue;
            }
            std::string got;
            char buf[kRequestSize];
            while (got.size() < kRequestSize) {
                const ssize_t n = read(conn, buf, kRequestSize - got.size());
                if (n <= 0) {
                    break;
                }
                got.append(buf, static_cast<std::size_t>(n));
            }
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(got);
            }
            if (got.size() == kRequestSize) {
                (void)!write(conn, &reply_, sizeof(reply_));
            }
            close(conn);
        }
    }

    int32_t reply_;
    int listen_ = -1;
    int stop_[2] = {-1, -1};
    bool ok_ = false;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

} // namespace sharetest
