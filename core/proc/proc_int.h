// What the process functions share: the SIGCHLD handling around a wait, the
// child's standard streams, the fork that detaches a grandchild, the wait
// itself, the gathering of program arguments and the run of a program whose
// output is read back.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstdarg>
#include <string>
#include <vector>

inline constexpr int kVlibcErrSignal = 0x8100; // kill failed, or a status text does not parse
inline constexpr int kVlibcErrNotDir = 0xA000;

// Around a wait for our own child: a caller that set SIGCHLD to SIG_IGN or
// asked for SA_NOCLDWAIT would have the kernel reap the child, and the wait
// would report no status at all. The caller's own action, flags and mask
// included, is put back when the guard ends.
class VlibcChildWaitGuard {
public:
    VlibcChildWaitGuard();
    ~VlibcChildWaitGuard();
    VlibcChildWaitGuard(const VlibcChildWaitGuard &) = delete;
    VlibcChildWaitGuard &operator=(const VlibcChildWaitGuard &) = delete;

private:
    struct sigaction saved_ {};
    bool restore_ = false;
};

// In a fresh child: "/dev/null" on standard input, output and error.
void VlibcProcNullStdio(void);

// In a child that hands its work on to a grandchild nobody waits for: forks
// again and ends the middle process with status 0 at once. 0 in the
// grandchild; -1 with errno in the middle process when the fork failed, which
// the caller logs under its own name before it ends with status 255.
pid_t VlibcProcForkGrandchild(void);

// Waits for the child, repeating on EINTR. Gives the exit status of a
// normal exit, -1 for death by a signal or a failed wait, and `ifReaped`
// when the child was already reaped (ECHILD).
int VlibcProcWaitChild(pid_t pid, int ifReaped);

// Appends the program arguments of a call's variable part, up to the NULL
// that ends them (not included), to argv.
inline void VlibcProcAppendArgs(std::vector<char *> &argv, va_list ap)
{
    while (const char *arg = va_arg(ap, const char *)) {
        argv.push_back(const_cast<char *>(arg));
    }
}

// Status of a child whose wait reported it: exit status or -1.
int VlibcProcExitResult(int status);

// Runs argv[0] with argv (no shell, standard input and error on
// "/dev/null") and gathers its standard output: its exit status, or -1
// when it could not be run or waited for.
int VlibcProcRunCapture(const char *const argv[], std::string *out);
