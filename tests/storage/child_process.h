// A program of the appliance run in the background for the length of a
// test, in a process group of its own; a piece of a test run in a child.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

namespace storage_test {

class BackgroundProgram {
public:
    explicit BackgroundProgram(std::vector<std::string> argv)
    {
        // The pipe closes on exec: its end of file tells that the child has
        // become the program, however busy the machine is.
        int execed[2];
        if (pipe2(execed, O_CLOEXEC) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            setpgid(0, 0);
            std::vector<char *> cargv;
            for (std::string &a : argv) {
                cargv.push_back(a.data());
            }
            cargv.push_back(nullptr);
            execv(cargv[0], cargv.data());
            _exit(127);
        }
        close(execed[1]);
        if (pid_ > 0) {
            setpgid(pid_, pid_);
            char c;
            while (read(execed[0], &c, 1) < 0 && errno == EINTR) {
            }
        }
        close(execed[0]);
    }
    ~BackgroundProgram() { Stop(); }
    BackgroundProgram(const BackgroundProgram &) = delete;
    BackgroundProgram &operator=(const BackgroundProgram &) = delete;

    pid_t Pid() const { return pid_; }

    // The wait status once it ended; -1 while it runs.
    int Status()
    {
        if (status_ < 0 && pid_ > 0 && waitpid(pid_, &status_, WNOHANG) <= 0) {
            status_ = -1;
        }
        return status_;
    }

    void Stop()
    {
        if (pid_ > 0 && Status() < 0) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, &status_, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

// Runs body in a child process of the test (inside the appliance) and gives
// its exit status: for answers that a process reads only once (the settings
// switches, the port masks, the swap list).
inline int InChild(const std::function<int()> &body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

} // namespace storage_test
