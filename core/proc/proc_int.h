// What the process functions share: the SIGCHLD handling around a wait, the
// child's standard streams, the fork that detaches a grandchild, the stop at a
// time limit, the wait itself and the gathering of program arguments.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdarg>
#include <vector>

namespace core::internal {

// Around a wait for our own child: a caller that set SIGCHLD to SIG_IGN or
// asked for SA_NOCLDWAIT would have the kernel reap the child, and the wait
// would report no status at all. The caller's own action, flags and mask
// included, is put back when the guard ends.
class ChildWaitGuard {
public:
    ChildWaitGuard();
    ~ChildWaitGuard();
    ChildWaitGuard(const ChildWaitGuard &) = delete;
    ChildWaitGuard &operator=(const ChildWaitGuard &) = delete;

private:
    struct sigaction saved_ {};
    bool restore_ = false;
};

// In a fresh child: "/dev/null" on standard input, output and error.
void NullStdio(void);

// In a child that hands its work on to a grandchild nobody waits for: forks
// again and ends the middle process with status 0 at once. 0 in the
// grandchild; -1 with errno in the middle process when the fork failed, which
// the caller logs under its own name before it ends with status 255.
pid_t ForkGrandchild(void);

// Waits for the child, repeating on EINTR. Gives the exit status of a
// normal exit, -1 for death by a signal or a failed wait, and `ifReaped`
// when the child was already reaped (ECHILD).
int WaitChild(pid_t pid, int ifReaped);

// Appends the program arguments of a call's variable part, up to the NULL
// that ends them (not included), to argv.
inline void AppendArgs(std::vector<char *> &argv, va_list ap)
{
    while (const char *arg = va_arg(ap, const char *)) {
        argv.push_back(const_cast<char *>(arg));
    }
}

// Stops a child at its time limit, SIGTERM and after a short pause SIGKILL,
// together with whatever it started: its process group when it leads one
// (it called setsid, or was started in a group of its own), else the child
// alone. The caller still reaps it.
void StopChild(pid_t pid);

// Status of a child whose wait reported it: exit status or -1.
int ExitResult(int status);

// Descriptors of this process put onto the child's standard input, output
// and error (after "/dev/null" when the flags ask for it); -1 for none.
struct SpawnStreams {
    int in = -1;
    int out = -1;
    int err = -1;
};

// Starts the program with argv as a child set up as the fork flags set up
// a child of VLIBCProcForkEx (all of them but VLIBC_FORK_DOUBLE), without
// copying this process: nothing of ours runs in the child. envp NULL keeps
// this process's environment (PATH alone with VLIBC_FORK_PATH_ONLY).
// With ownGroup a child that gets no session of its own (VLIBC_FORK_SETSID)
// still leads a process group of its own, which a stop at a time limit
// signals whole.
// The child's pid; 0 when the child was made but the program could not be
// started in it (it is reaped already; a forked child would have ended with
// status 255); -1 with errno when no child could be made, as when a fork
// fails.
pid_t SpawnProgram(const char *szProg, char *const argv[], char *const envp[], int flags, const SpawnStreams &streams,
                   bool ownGroup = false);

// The status of a program that could not be started in its child: what the
// child of a fork ends with when its exec fails.
inline constexpr int kNotStartedStatus = 255;

} // namespace core::internal
