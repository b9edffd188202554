// The appliance's "/dev/log": a datagram socket read by a child process of
// the test, which appends every datagram to a file that the test reads when
// it asks for the lines.
//
// No thread of the test process reads it. The code under test forks and
// works in the child before it starts a program (it sets the environment,
// logs, allocates); a child forked while another thread of the parent held a
// lock of the allocator (the sanitizers' allocator is not made safe across
// fork) or of the C library waits for that lock for ever, and the test with
// it. The reader is a process of its own for the other reason the queue
// needs one: a datagram socket that nobody drains blocks its senders after a
// few lines, and the test process itself is one of them.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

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

    // Every line sent before the call, oldest first.
    std::vector<LogLine> Lines() const;
    void Clear();

    // The reader's process id, -1 when it is not running.
    pid_t ReaderPid() const { return reader_; }

private:
    // Returns once the reader has written every datagram that was queued
    // when it was asked.
    void Sync() const;
    // The complete records from the last Clear on; `end` gets the offset
    // after the last of them.
    std::vector<LogLine> ReadRecords(off_t *end) const;

    int socket_ = -1;  // ours until the reader has it
    int records_ = -1; // the reader appends each datagram: its length, its bytes
    // To the reader: 's' to write what is queued and answer 's', 'q' to end.
    int control_ = -1;
    pid_t reader_ = -1;
    pid_t owner_ = -1; // the process that started the reader
    off_t clearedAt_ = 0;
};

// Splits a datagram of glibc's syslog ("<11>Dec 15 07:30:00 ident: text").
LogLine ParseSyslogDatagram(const std::string &datagram);

} // namespace vexasim
