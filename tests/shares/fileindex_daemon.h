// The file-index daemon as the share tests need it: a listener on the
// appliance's "/tmp/fileindexd.sck" that reads exactly the 500 bytes of each
// request, keeps them, and answers with the scripted 4-byte reply. Make it
// inside an entered appliance; it stops when it goes. It serves from a child
// process of its own (vexasim::RecordingProcess): the code under test forks,
// which is not safe while another thread of the test process runs.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "recording_process.h"

namespace sharetest {

class FileIndexDaemon {
public:
    static constexpr std::size_t kRequestSize = 500;

    explicit FileIndexDaemon(int32_t reply = 0) : reply_(reply)
    {
        const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, "/tmp/fileindexd.sck");
        unlink(addr.sun_path);
        ok_ = listener >= 0 && bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 &&
              listen(listener, 8) == 0;
        if (ok_) {
            server_.Start("vexasim-findexd", listener, Serve, &reply_);
        } else if (listener >= 0) {
            close(listener);
        }
    }
    ~FileIndexDaemon()
    {
        server_.Stop();
        unlink("/tmp/fileindexd.sck");
    }
    FileIndexDaemon(const FileIndexDaemon &) = delete;
    FileIndexDaemon &operator=(const FileIndexDaemon &) = delete;

    bool Ok() const { return ok_; }
    // Each request received, as its bytes (fewer than 500 when the sender
    // closed early).
    std::vector<std::string> Requests()
    {
        server_.Sync();
        return server_.Records(0);
    }

private:
    // In the server: every connection waiting, one request each.
    static void Serve(int listener, int recordsFd, void *context)
    {
        const int32_t reply = *static_cast<const int32_t *>(context);
        for (;;) {
            const int conn = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return;
            }
            char got[kRequestSize];
            std::size_t size = 0;
            while (size < kRequestSize) {
                const ssize_t n = read(conn, got + size, kRequestSize - size);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                size += static_cast<std::size_t>(n);
            }
            vexasim::RecordingProcess::Record(recordsFd, got, size);
            if (size == kRequestSize) {
                (void)!write(conn, &reply, sizeof(reply));
            }
            close(conn);
        }
    }

    int32_t reply_;
    bool ok_ = false;
    vexasim::RecordingProcess server_;
};

} // namespace sharetest
