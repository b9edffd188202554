// What the process functions share: the SIGCHLD handling around a wait, the
// child's standard streams, the wait itself and the run of a program whose
// output is read back.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <string>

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

// Waits for the child, repeating on EINTR. Gives the exit status of a
// normal exit, -1 for death by a signal or a failed wait, and `ifReaped`
// when the child was already reaped (ECHILD).
int VlibcProcWaitChild(pid_t pid, int ifReaped);

// Status of a child whose wait reported it: exit status or -1.
int VlibcProcExitResult(int status);

// Runs argv[0] with argv (no shell, standard input and error on
// "/dev/null") and gathers its standard output: its exit status, or -1
// when it could not be run or waited for.
int VlibcProcRunCapture(const char *const argv[], std::string *out);
