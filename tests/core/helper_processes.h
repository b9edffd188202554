// Helper processes of the tests: another program of the appliance that takes
// a lock file, a bounded wait for a child of the test, and descriptors of
// ours that a program we start must or must not get.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "vlibc/lock.h"
#include "vlibc/owner.h"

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

// Waits for a child of the test, killing it when it takes longer than any
// of them should: a stuck child fails the test instead of hanging it.
inline bool WaitForChild(pid_t pid, int *status)
{
    for (int i = 0; i < 1000; ++i) {
        const pid_t done = waitpid(pid, status, WNOHANG);
        if (done == pid) {
            return true;
        }
        if (done < 0 && errno != EINTR) {
            return false;
        }
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    return false;
}

// The descriptor of this process that is open on the path, or -1.
inline int OpenDescriptorOf(const std::string &path)
{
    vlibc::Owned<DIR, closedir> dir(opendir("/proc/self/fd"));
    while (const dirent *entry = dir ? readdir(dir.get()) : nullptr) {
        char target[PATH_MAX] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        if (readlink(link.c_str(), target, sizeof(target) - 1) > 0 && path == target) {
            return std::atoi(entry->d_name);
        }
    }
    return -1;
}

// A script that writes which of the descriptors named as its arguments
// ("NUMBER:PATH") it holds open on that path, each argument followed by a
// blank, into "/tmp/holds". The path counts, not the number alone: the
// shell keeps descriptors of its own from 10 up, which may have the number
// of one of ours.
inline constexpr const char *kHoldsScript = "held=\n"
                                            "for arg in \"$@\"; do\n"
                                            "  fd=${arg%%:*}\n"
                                            "  [ \"$(readlink /proc/$$/fd/$fd 2>/dev/null)\" = \"${arg#*:}\" ] && "
                                            "held=\"$held$arg \"\n"
                                            "done\n"
                                            "printf '%s' \"$held\" > /tmp/holds\n";

// Descriptors of three kinds held by this process, as arguments of the
// script above: the named
// lock file of the settings (taken shared, released by the test's
// VLIBCFileUnlockAll), one close-on-exec and one left inheritable, the last
// two far above the numbers a shell keeps for itself.
struct DescriptorsOfOurs {
    DescriptorsOfOurs()
    {
        constexpr int kHigh = 40;
        if (VLIBCFileLock(VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_SH, 0) != 0) {
            return;
        }
        const int lockFd = OpenDescriptorOf("/tmp/lock/lock_vexainfo");
        const vlibc::UniqueFd file(open("/etc/vexainfo.conf", O_RDONLY | O_CREAT | O_CLOEXEC, 0644));
        privateFd.reset(fcntl(file.get(), F_DUPFD_CLOEXEC, kHigh));
        inheritableFd.reset(fcntl(file.get(), F_DUPFD, kHigh));
        ok = lockFd > STDERR_FILENO && privateFd && inheritableFd;
        lock = std::to_string(lockFd) + ":/tmp/lock/lock_vexainfo";
        closeOnExec = std::to_string(privateFd.get()) + ":/etc/vexainfo.conf";
        inheritable = std::to_string(inheritableFd.get()) + ":/etc/vexainfo.conf";
    }
    std::string Names() const
    {
        return "lock " + lock + ", close-on-exec " + closeOnExec + ", inheritable " + inheritable;
    }

    bool ok = false;
    std::string lock, closeOnExec, inheritable;
    vlibc::UniqueFd privateFd, inheritableFd;
};

} // namespace vlibctest
