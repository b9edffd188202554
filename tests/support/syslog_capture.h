// The appliance's "/dev/log": a datagram socket read by a child process of
// the test (a RecordingProcess, never a thread of the test process), which
// keeps each datagram until the test asks for the lines. It drains the
// socket as lines arrive: a datagram queue that nobody reads blocks its
// senders after a few lines, and the test process itself is one of them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "recording_process.h"
#include "vexasim.h"

namespace vexasim {

class SyslogCapture {
public:
    // Binds the socket at `socketPath` (a path as this process sees it now).
    explicit SyslogCapture(const std::string &socketPath);
    ~SyslogCapture();
    SyslogCapture(const SyslogCapture &) = delete;
    SyslogCapture &operator=(const SyslogCapture &) = delete;

    // Starts the reader process.
    void Start();
    // Ends the reader once it has taken every line queued; the lines stay
    // readable. Senders get an error from then on instead of blocking.
    void Stop();

    // Every line sent before the call, oldest first. Throws when the reader
    // has gone or does not answer.
    std::vector<LogLine> Lines() const;
    void Clear();

    // The reader's process id, -1 when it is not running.
    pid_t ReaderPid() const { return reader_.Pid(); }

private:
    int socket_ = -1; // ours until the reader has it
    RecordingProcess reader_;
    off_t clearedAt_ = 0;
};

// Splits a datagram of glibc's syslog ("<11>Dec 15 07:30:00 ident: text").
LogLine ParseSyslogDatagram(const std::string &datagram);

} // namespace vexasim
