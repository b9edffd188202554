// Another process of the appliance that takes a lock file, as the system's
// other programs do.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace vlibctest {

// Holds `path` with the flock operation (LOCK_SH or LOCK_EX) from a child
// process until destroyed, or for `holdUs` microseconds when given.
class LockHolder {
public:
    LockHolder(const std::string &path, int op, useconds_t holdUs = 0)
    {
        int ready[2];
        if (pipe(ready) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            const int fd = open(path.c_str(), O_RDONLY | O_CREAT, 0644);
            const char ok = fd >= 0 && flock(fd, op) == 0 ? '1' : '0';
            (void)!write(ready[1], &ok, 1);
            if (holdUs > 0) {
                usleep(holdUs);
                _exit(0);
            }
            // Until killed: a pipe would stay open in any other child
            // forked meanwhile.
            for (;;) {
                pause();
            }
        }
        close(ready[1]);
        char ok = '0';
        held_ = pid_ > 0 && read(ready[0], &ok, 1) == 1 && ok == '1';
        close(ready[0]);
    }
    ~LockHolder()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    bool held() const { return held_; }

private:
    pid_t pid_ = -1;
    bool held_ = false;
};

// Whether another process could take `path` with the operation right now.
inline bool OtherProcessCanTake(const std::string &path, int op)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(path.c_str(), O_RDONLY);
        _exit(fd >= 0 && flock(fd, op | LOCK_NB) == 0 ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace vlibctest
