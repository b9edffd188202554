// The disk copies that a dd process performs: its status file, its
// progress, and stopping it.
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "disk_int.h"
#include "vexa/disk.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"

namespace {

// The pid that ends a status file name ("/tmp/vexadd.sda.1234"); 0 when
// the name does not end in a positive number, which must never reach kill.
int PidOfStatusFile(const char *path)
{
    const char *dot = std::strrchr(path, '.');
    if (!dot || !dot[1]) {
        return 0;
    }
    char *end = nullptr;
    errno = 0;
    const long pid = std::strtol(dot + 1, &end, 10);
    if (errno != 0 || *end != '\0' || pid <= 0 || pid > 0x3FFFFFFF) {
        return 0;
    }
    return static_cast<int>(pid);
}

// Whether the pid runs dd: a status file left by a dd that ended may name a
// pid that the kernel has since given to another program.
bool PidRunsDd(int pid)
{
    char commPath[64];
    if (!vlibc::FormatInto(commPath, sizeof(commPath), "/proc/%d/comm", pid)) {
        return false;
    }
    const vlibc::UniqueFile fp(std::fopen(commPath, "r"));
    char comm[32] = "";
    return fp && std::fgets(comm, sizeof(comm), fp.get()) && std::strcmp(comm, "dd\n") == 0;
}

} // namespace

int VEXADiskDdStatusFileFind(const char *szDiskPath, char *szFile, int cbFile, int *pPid)
{
    VLIBC_CHECK_ARG(((void *)0) != szDiskPath, -1);

    char pattern[256];
    if (!vlibc::FormatInto(pattern, sizeof(pattern), "/tmp/vexadd.%s.*",
                           storage::internal::LastComponent(szDiskPath))) {
        return -1;
    }
    glob_t found{};
    // What glob allocates is released on every return, also after a failed glob.
    const vlibc::Owned<glob_t, globfree> foundOwner(&found);
    if (glob(pattern, 0, nullptr, &found) != 0) {
        return -1;
    }
    for (size_t i = 0; i < found.gl_pathc; ++i) {
        const int pid = PidOfStatusFile(found.gl_pathv[i]);
        if (pid <= 0) {
            continue;
        }
        if (!VLIBCProcIsPidAlive(pid)) {
            unlink(found.gl_pathv[i]);
            continue;
        }
        if (szFile && !vlibc::FormatInto(szFile, cbFile, "%s", found.gl_pathv[i])) {
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        if (pPid) {
            *pPid = pid;
        }
        return 0;
    }
    return -1;
}

int VEXADiskDdStatusGet(const char *szDiskPath, uint64_t *pullCopiedMB, uint64_t *pullTotalMB)
{
    VLIBC_CHECK_ARG(((void *)0) != szDiskPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != pullCopiedMB, -1);
    VLIBC_CHECK_ARG(((void *)0) != pullTotalMB, -1);

    char file[256];
    if (VEXADiskDdStatusFileFind(szDiskPath, file, sizeof(file), nullptr) != 0) {
        return 0;
    }
    const vlibc::UniqueFile fp(std::fopen(file, "r"));
    unsigned long long copied = 0;
    unsigned long long total = 0;
    if (!fp || std::fscanf(fp.get(), "%llu/%llu\n", &copied, &total) != 2) {
        return -1;
    }
    *pullCopiedMB = copied >> 20;
    *pullTotalMB = total >> 20;
    return 0;
}

int VEXADiskDdKill(const char *szDiskPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szDiskPath, -1);

    char file[256];
    int pid = 0;
    if (VEXADiskDdStatusFileFind(szDiskPath, file, sizeof(file), &pid) != 0) {
        return 0;
    }
    // Anyone may write a file under /tmp: only root's own status file of a
    // running dd names a process that may be killed.
    struct stat st;
    if (lstat(file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 || !PidRunsDd(pid)) {
        VLIBC_LOG("%s does not belong to a running dd", file);
        return -1;
    }
    if (kill(pid, SIGKILL) != 0) {
        VLIBC_LOG("failed to kill %d, errno=%m", pid);
        return -1;
    }
    return 0;
}
