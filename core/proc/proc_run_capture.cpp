// Runs a program by its argument vector and reads back what it prints.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "proc_int.h"

// Forks the program with standard output on a pipe, appends what arrives to out, then returns its
// exit status or -1.
int VlibcProcRunCapture(const char *const argv[], std::string *out)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    VlibcChildWaitGuard sigchld;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        VlibcProcNullStdio();
        // Comes after the null streams, which would replace the pipe.
        dup2(fds[1], STDOUT_FILENO);
        execv(argv[0], const_cast<char *const *>(argv));
        _exit(255);
    }
    // A write end left open here would keep read from ever reporting end of file.
    close(fds[1]);
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof(buf));
        if (n > 0) {
            out->append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    return VlibcProcWaitChild(pid, -1);
}
