// Pid files: writing our own pid, reading one back, and signalling it.
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>

#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"

namespace {

// The lowest pid a pid file may name: 0 and -1 mean groups of processes to
// kill, and 1 is init.
constexpr int kLowestDaemonPid = 2;

// The leading decimal number, as "%u" reads it but without its wrap-around:
// "-1" or "4294967295" would become -1, which kill takes as every process.
// Anything that is not a pid in range reads as 0.
int ParsePid(FILE *fp)
{
    int c;
    while ((c = std::fgetc(fp)) != EOF && std::isspace(c)) {
    }
    if (c == '+') {
        c = std::fgetc(fp);
    }
    std::int64_t value = 0;
    bool digits = false;
    for (; c != EOF && std::isdigit(c); c = std::fgetc(fp)) {
        digits = true;
        value = value * 10 + (c - '0');
        if (value > INT_MAX) {
            return 0;
        }
    }
    return digits ? static_cast<int>(value) : 0;
}

} // namespace

int VLIBCProcPidFileWrite(const char *szPidFile)
{
    if (!szPidFile) {
        return -1;
    }
    vlibc::UniqueFile fp(std::fopen(szPidFile, "we"));
    if (!fp) {
        return -1;
    }
    std::fprintf(fp.get(), "%u\n", static_cast<unsigned>(getpid()));
    return fp.CloseChecked() == 0 ? 0 : -1;
}

int VLIBCProcPidFileRead(const char *szPidFile)
{
    if (!szPidFile) {
        return -1;
    }
    const vlibc::UniqueFile fp(std::fopen(szPidFile, "re"));
    if (!fp) {
        return -1;
    }
    return ParsePid(fp.get());
}

int VLIBCProcSignalByPidFile(const char *szPidFile, int sig)
{
    VLIBC_CHECK_ARG(((void *)0) != szPidFile, -1);
    VLIBC_CHECK_ARG(0 <= sig, -1);
    const int pid = VLIBCProcPidFileRead(szPidFile);
    if (pid < kLowestDaemonPid) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    if (kill(pid, sig) != 0) {
        VLIBC_ERR(VLIBC_ERR_SIGNAL);
        return -1;
    }
    return 0;
}

int VLIBCProcAliveByPidFile(const char *szPidFile)
{
    const int pid = VLIBCProcPidFileRead(szPidFile);
    if (pid < kLowestDaemonPid) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return 0;
    }
    return kill(pid, 0) == 0 ? 1 : 0;
}
