// Running a task's command now, as the task's owner.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "backends_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace scheduler::internal {

namespace {

// An exit status or signal number has at most three digits, which with the NUL makes four bytes. A
// smaller buffer cuts the number: 127 in two bytes becomes "1". The size must be positive, since a
// negative one would turn into a huge size_t.
void Comment(char *szComment, int cbComment, int value)
{
    // At most three characters, and never beyond the caller's buffer.
    std::snprintf(szComment, static_cast<size_t>(cbComment < 4 ? cbComment : 4), "%d", value);
}

} // namespace

int TaskRunArgsCheck(const VEXA_SCHED_TASK *pTask, const int *pStatusCode, const char *szComment, int cbComment)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    VLIBC_CHECK_ARG(((void *)0) != pStatusCode, -1);
    VLIBC_CHECK_ARG(((void *)0) != szComment, -1);
    VLIBC_CHECK_ARG(0 < cbComment, -1);
    return 0;
}

// Returns 0 on every path; what happened is told by the status code. The comment stays empty
// unless the command failed or was ended by a signal. The pointers and the size are used
// unchecked, so TaskRunArgsCheck comes first.
int TaskCommandRun(const char *szCmd, uint32_t uid, int *pStatusCode, char *szComment, int cbComment)
{
    szComment[0] = '\0';
    // A task of another user runs with that user's rights, never root's:
    // its command is the user's own text.
    std::string user;
    gid_t gid = 0;
    if (uid != 0) {
        struct passwd pw {};
        struct passwd *found = nullptr;
        char buf[4096];
        if (getpwuid_r(uid, &pw, buf, sizeof(buf), &found) != 0 || !found) {
            VLIBC_LOG("No user of uid [%u] to run the task as", uid);
            *pStatusCode = VEXA_SCHED_RUN_NOT_STARTED;
            return 0;
        }
        // Copied because pw_name points into buf, which ends with this block.
        user = pw.pw_name;
        gid = pw.pw_gid;
    }
    // The child reports a failed start through the pipe, which closes
    // unread once the shell runs.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        *pStatusCode = VEXA_SCHED_RUN_NOT_STARTED;
        return 0;
    }
    vlibc::UniqueFd readEnd(fds[0]);
    vlibc::UniqueFd writeEnd(fds[1]);
    const pid_t pid = fork();
    if (pid == 0) {
        // The groups are set while the process is still root: after setuid it would no longer have
        // the right to change them.
        if (uid != 0 && (setgid(gid) != 0 || initgroups(user.c_str(), gid) != 0 || setuid(uid) != 0)) {
            // Kept at once, before write can change errno.
            const int err = errno;
            (void)!write(writeEnd.get(), &err, sizeof(err));
            // _exit skips the exit handlers and stdio buffers that the child inherited from the
            // parent.
            _exit(127);
        }
        execl("/bin/sh", "sh", "-c", szCmd, static_cast<char *>(nullptr));
        const int err = errno;
        (void)!write(writeEnd.get(), &err, sizeof(err));
        _exit(127);
    }
    // The parent's own copy of the write end must be closed before the read below, or that read
    // would never see the end of the pipe and would wait forever.
    writeEnd.reset();
    if (pid < 0) {
        *pStatusCode = VEXA_SCHED_RUN_NOT_STARTED;
        return 0;
    }
    int err = 0;
    // Waits until the child has either started the shell (end of pipe, 0 bytes) or sent its errno.
    // Only the arrival of a whole int counts, not its value.
    const bool notStarted = read(readEnd.get(), &err, sizeof(err)) == static_cast<ssize_t>(sizeof(err));
    int status = 0;
    pid_t waited;
    // A signal caught by the parent can interrupt the wait, which is then repeated so that the
    // child is still reaped.
    while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // Tested before the exit status because a child that failed to start also exits with 127. A
    // shell that cannot find the command ends with 127 too, but sends nothing, and so counts as a
    // failed run with comment "127".
    if (notStarted || waited != pid) {
        *pStatusCode = VEXA_SCHED_RUN_NOT_STARTED;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        *pStatusCode = VEXA_SCHED_RUN_OK;
    } else if (WIFEXITED(status)) {
        *pStatusCode = VEXA_SCHED_RUN_FAILED;
        Comment(szComment, cbComment, WEXITSTATUS(status));
    } else {
        *pStatusCode = VEXA_SCHED_RUN_SIGNALED;
        Comment(szComment, cbComment, WTERMSIG(status));
    }
    return 0;
}

int vexaschedule_run(VEXA_SCHED_TASK *pTask, int *pStatusCode, char *szComment, int cbComment)
{
    if (TaskRunArgsCheck(pTask, pStatusCode, szComment, cbComment) != 0) {
        return -1;
    }
    // The command runs as the task's owner, not as the caller.
    return TaskCommandRun(pTask->cmd, pTask->owner, pStatusCode, szComment, cbComment);
}

} // namespace scheduler::internal
