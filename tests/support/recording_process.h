// A helper of a test that serves a descriptor (the appliance's log socket, a
// daemon's listener) in a child process of its own and records what it
// takes, one record at a time, in a memory file that the test reads.
//
// Never a thread of the test process: the code under test forks and works
// in the child before it starts a program (it sets the environment, logs,
// allocates), and a child forked while another thread of the parent held a
// lock of the allocator (the sanitizers' allocator is not made safe across a
// fork) or of the C library waits for that lock for ever, and the test with
// it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace vexasim {

class RecordingProcess {
public:
    // In the child: takes everything that is ready on `fd` without waiting
    // for more, recording with Record. System calls only (no allocation):
    // the child runs whatever another thread of the test held at the fork.
    using Serve = void (*)(int fd, int recordsFd, void *context);

    RecordingProcess();
    ~RecordingProcess();
    RecordingProcess(const RecordingProcess &) = delete;
    RecordingProcess &operator=(const RecordingProcess &) = delete;

    // Forks the child (named `name` in the process table), which serves `fd`
    // whenever it is readable and keeps it; the caller's copy is closed.
    // `context` is the child's copy of the caller's memory.
    void Start(const char *name, int fd, Serve serve, void *context);
    // Ends the child once it has served what was ready; the records stay.
    void Stop();
    // Returns once the child has served everything that was ready when it
    // was asked. Throws when the child has gone or does not answer within a
    // minute: the test fails instead of waiting.
    void Sync() const;

    // The complete records from `from` on (offsets in the file); `end` gets
    // the offset after the last of them.
    std::vector<std::string> Records(off_t from, off_t *end = nullptr) const;

    pid_t Pid() const { return child_; }

    // In the child: appends one record.
    static void Record(int recordsFd, const char *data, std::size_t size);

private:
    // Sends `what` and waits for the child's answer: 1 when it answered, 0
    // when it has gone, -1 when it did not answer in time.
    int Ask(char what) const;

    int records_ = -1;
    int control_ = -1; // to the child: 's' to serve what is ready and answer, 'q' to end
    pid_t child_ = -1;
    pid_t owner_ = -1; // the process that started the child
};

} // namespace vexasim
