// A program of the appliance run in the background for the length of a
// test, in a process group of its own; a piece of a test run in a child.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace storage_test {

class BackgroundProgram {
public:
    explicit BackgroundProgram(std::vector<std::string> argv)
    {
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
        setpgid(pid_, pid_);
        // Give the child time to become the program.
        usleep(200 * 1000);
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
