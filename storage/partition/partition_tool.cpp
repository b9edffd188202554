// Running the partitioning tool and other disk tools by argument vector.
//
// Disk names come from callers and from the disk enumeration; they reach the
// tool as arguments of their own, never through a shell. The tool's
// diagnostics go to scratch files that only root can create, named freshly
// for each run, so that nobody can plant a file or link for root to write.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "partition_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"

namespace {

constexpr const char *kScratchDir = "/var/run";

int WaitExitStatus(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ScratchTemplate(std::string_view szName, std::string_view szDisk)
{
    std::string_view base = szDisk;
    const std::size_t slash = base.rfind('/');
    if (slash != std::string_view::npos) {
        base.remove_prefix(slash + 1);
    }
    std::string path = kScratchDir;
    path += '/';
    path += szName;
    path += '.';
    path += base.empty() ? std::string_view("disk") : base;
    path += ".XXXXXX";
    return path;
}

} // namespace

std::string PartitionCommandText(const std::vector<std::string> &argv)
{
    std::string text;
    for (const std::string &arg : argv) {
        if (!text.empty()) {
            text += ' ';
        }
        text += arg;
    }
    return text;
}

std::string_view PartitionDiskName(std::string_view szDisk)
{
    constexpr std::string_view kDev = "/dev/";
    if (szDisk.starts_with(kDev)) {
        szDisk.remove_prefix(kDev.size());
    }
    return szDisk;
}

int PartitionBuildinStorage(void)
{
    return VLIBCFileCheckKeyValue("/etc.defaults/vexainfo.conf", "support_buildin_storage", "yes", 0) == 1;
}

int PartitionToolRun(const std::vector<std::string> &argv, PartitionToolOutput output, std::string *pOut,
                     std::string_view szScratchName, std::string_view szDisk)
{
    if (argv.empty()) {
        return -1;
    }
    std::vector<char *> args;
    for (const std::string &arg : argv) {
        args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);

    vlibc::UniqueFd readEnd;
    vlibc::UniqueFd outFd;
    std::string scratchPath;
    if (output == PartitionToolOutput::Capture) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) {
            VLIBC_LOG("Failed to make a pipe for [%s], errno=%d", argv[0].c_str(), errno);
            return -1;
        }
        readEnd = vlibc::UniqueFd(fds[0]);
        outFd = vlibc::UniqueFd(fds[1]);
    } else if (output == PartitionToolOutput::Scratch) {
        scratchPath = ScratchTemplate(szScratchName, szDisk);
        const int fd = mkostemp(scratchPath.data(), O_CLOEXEC);
        if (fd < 0) {
            VLIBC_LOG("Failed to create [%s], errno=%d", scratchPath.c_str(), errno);
            return -1;
        }
        outFd = vlibc::UniqueFd(fd);
    }

    const int pid = VLIBCProcForkEx(VLIBC_EXEC_FLAGS);
    if (pid < 0) {
        if (!scratchPath.empty()) {
            unlink(scratchPath.c_str());
        }
        return -1;
    }
    if (pid == 0) {
        // The child starts with its streams on "/dev/null"; only the ones
        // the caller wants are pointed elsewhere.
        if (outFd.get() >= 0) {
            dup2(outFd.get(), STDOUT_FILENO);
            if (output == PartitionToolOutput::Scratch) {
                dup2(outFd.get(), STDERR_FILENO);
            }
        }
        execv(args[0], args.data());
        _exit(127);
    }

    outFd = vlibc::UniqueFd();
    if (readEnd.get() >= 0 && pOut) {
        char buf[4096];
        for (;;) {
            const ssize_t n = read(readEnd.get(), buf, sizeof(buf));
            if (n > 0) {
                pOut->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
    }
    readEnd = vlibc::UniqueFd();
    const int status = WaitExitStatus(pid);
    if (!scratchPath.empty()) {
        if (status == 0) {
            unlink(scratchPath.c_str());
        } else {
            VLIBC_LOG("Output of [%s] kept in [%s]", argv[0].c_str(), scratchPath.c_str());
        }
    }
    return status;
}
