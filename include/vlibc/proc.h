// Processes: starting and waiting for programs (optionally under a time
// limit), detaching daemons, pid files, a process's kernel status and the
// process table.
#pragma once

// Fork flags of VLIBCProcForkEx; in the child the steps run in the order
// PATH_ONLY, UNLOCK (or CLOSE_FDS), NULL_STDIO, CLOSE_FDS, DOUBLE, SETSID,
// CHDIR_ROOT.
enum : int {
    VLIBC_FORK_NULL_STDIO = 0x01, // standard streams on "/dev/null"
    VLIBC_FORK_UNLOCK = 0x02,     // forget the parent's named locks
    VLIBC_FORK_CLOSE_FDS = 0x04,  // forget the locks, close descriptors from 3 up
    VLIBC_FORK_PATH_ONLY = 0x08,  // PATH is the only environment variable
    VLIBC_FORK_CHDIR_ROOT = 0x10, // working folder "/"
    VLIBC_FORK_SETSID = 0x20,     // a new session
    VLIBC_FORK_DOUBLE = 0x40,     // detach through a middle process
    VLIBC_EXEC_FLAGS = 0x3B,      // the set VLIBCExec uses
};

// Most argument strings the timed exec passes to its program.
enum : int { VLIBC_TIMED_EXEC_MAX_ARGS = 30 };

// A process's kernel status; one heap record, freed with VLIBCProcInfoFree.
typedef struct {
    int pid;
    int ppid;
    char name[16];
    char state;
    int uid;
    int gid;
    int euid;
    int egid;
} VLIBC_PROC_INFO;

extern "C" {

// Runs the program with up to four arguments (a NULL ends them early) and
// waits: its exit status 0-255; -1 (VLIBC_ERR_EXEC) when it was not started, was
// killed by a signal or was not waited for.
int VLIBCExec(const char *szProg, const char *szArg1, const char *szArg2, const char *szArg3, const char *szArg4);
// As VLIBCExec with the caller's fork flags and arguments ending with NULL.
int VLIBCExecl(const char *szProg, int flags, ...);
// Runs argv (element 0 included, NULL-terminated); with blWait the exit
// status or -1, without it 0 once started. Sets no error code.
int VLIBCExecv(const char *szProg, char *const argv[], int blWait);

// Forks with the flags: the child's pid (with VLIBC_FORK_DOUBLE: 1 when the
// middle process ended well, -1 otherwise) in the parent, 0 in the child;
// -1 (VLIBC_ERR_FORK) when fork fails.
int VLIBCProcForkEx(int flags);
// fork with the child's standard streams on "/dev/null".
int VLIBCProcFork(void);
// Detaches by a double fork: 1 in the caller, 0 in the grandchild, -1.
int VLIBCProcForkNoWaitChild(void);

// Runs the program with arguments ending with NULL (at most
// VLIBC_TIMED_EXEC_MAX_ARGS) for at most ulSecTimeout seconds: its exit
// status; 0 with VLIBC_ERR_TIMEOUT when it was stopped at the limit; -1.
int VLIBCProcTimedExecWithEnv(unsigned long ulSecTimeout, const char *szfProg, ...);

// Reads "/proc/<pid>/status" into a new record: 0; -1.
int VLIBCProcGetByPid(int pid, VLIBC_PROC_INFO **ppInfo);
void VLIBCProcInfoFree(VLIBC_PROC_INFO *pInfo);

// 1 when the process exists (signal 0 reaches it or is refused), else 0.
int VLIBCProcIsPidAlive(int pid);
// 1 when the process table has a process matching the pattern, else 0.
int VLIBCProcIsProcAlive(const char *szPattern);

// Pid files: the decimal pid and a newline.
int VLIBCProcPidFileWrite(const char *szPidFile);
// The pid of the file; 0 when it holds no usable pid; -1 when unreadable.
int VLIBCProcPidFileRead(const char *szPidFile);
int VLIBCProcSignalByPidFile(const char *szPidFile, int sig);
int VLIBCProcAliveByPidFile(const char *szPidFile);

// 1 when "/sys/module/<name>" is a folder; 0 when missing; -1.
int VLIBCProcModuleIsLoad(const char *szModule);

// Counts the process-table lines matching the pattern (a basic regular
// expression) and stores the first pids, up to cPids, in order.
int VLIBCPs(const char *szPattern, int *pPids, int cPids);
// 1 when the first process-table line matching the name contains it.
int VLIBCPsGrep(const char *szName);
}
