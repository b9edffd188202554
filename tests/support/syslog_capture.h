// The appliance's "/dev/log": a datagram socket read by a thread of the test
// process, so that the code under test never blocks on a full socket while
// the test itself is the reader.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "vexasim.h"

namespace vexasim {

class SyslogCapture {
public:
    // Binds the socket at `socketPath` (a path as this process sees it now).
    explicit SyslogCapture(const std::string &socketPath);
    ~SyslogCapture();

    void Start();
    // Ends the thread; the test process must be single-threaded again before
    // it can leave the namespaces.
    void Stop();

    std::vector<LogLine> Lines() const;
    void Clear();

private:
    void Drain();
    void Loop();

    int fd_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

// Splits a datagram of glibc's syslog ("<11>Dec 15 07:30:00 ident: text").
LogLine ParseSyslogDatagram(const std::string &datagram);

} // namespace vexasim
