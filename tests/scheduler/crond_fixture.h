// A stand-in for crond in the scheduler's tests: a child whose pid is in
// crond's pid file and that counts the SIGHUPs it gets.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "vexasim.h"

namespace schedtest {

// A stand-in for crond: a child that counts the SIGHUPs it gets, with its
// pid in crond's pid file.
class Crond {
public:
    Crond()
    {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGHUP);
        sigaddset(&set, SIGTERM);
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            sigprocmask(SIG_BLOCK, &set, nullptr);
            (void)!write(fds[1], "R", 1);
            for (;;) {
                const int sig = sigwaitinfo(&set, nullptr);
                if (sig == SIGHUP) {
                    (void)!write(fds[1], "H", 1);
                } else if (sig == SIGTERM) {
                    _exit(0);
                }
            }
        }
        close(fds[1]);
        fd_ = fds[0];
        char ready = 0;
        ready_ = pid_ > 0 && read(fd_, &ready, 1) == 1 && ready == 'R';
        vexasim::Appliance::WriteFile("/var/run/crond.pid", std::to_string(pid_) + "\n");
    }
    ~Crond()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Crond(const Crond &) = delete;
    Crond &operator=(const Crond &) = delete;

    bool Ready() const { return ready_; }

    // The signals that arrived: waits for a first one a while, then a
    // moment for any more.
    int Hups()
    {
        int count = 0;
        int waitMs = 1500;
        pollfd p{fd_, POLLIN, 0};
        while (poll(&p, 1, waitMs) == 1) {
            char c;
            if (read(fd_, &c, 1) != 1) {
                break;
            }
            ++count;
            waitMs = 200;
        }
        return count;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    bool ready_ = false;
};

} // namespace schedtest
