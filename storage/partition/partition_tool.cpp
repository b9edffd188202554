// Running the partitioning tool and other disk tools by argument vector.
//
// Disk names come from callers and from the disk enumeration; they reach the
// tool as arguments of their own, never through a shell. The tool's
// diagnostics go to scratch files that only root can create, named freshly
// for each run, so that nobody can plant a file or link for root to write.
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "partition_int.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/tool.h"

namespace storage::internal {

namespace {

constexpr const char *kScratchDir = "/var/run";
constexpr const char *kPartitionLog = "/var/log/partition";

// "/var/run/<name>.<disk>.XXXXXX": the disk's last component tells a person
// reading the kept file which disk the tool failed on.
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

std::string PartitionTypeText(int type)
{
    char buf[16];
    std::snprintf(buf, sizeof(buf), "%x", static_cast<unsigned>(type));
    return buf;
}

int PartitionBuildinStorage(void)
{
    return VLIBCFileCheckKeyValue(vlibc::kPlatformDefaults, "support_buildin_storage", "yes", 0) == 1;
}

int PartitionToolRun(const std::vector<std::string> &argv, PartitionToolOutput output, std::string *pOut,
                     std::string_view szScratchName, std::string_view szDisk)
{
    if (argv.empty()) {
        return -1;
    }
    // The child starts with its streams on "/dev/null"; only the ones the
    // caller wants are pointed elsewhere.
    vlibc::ToolRun how;
    vlibc::ScratchFile scratch;
    vlibc::UniqueFd log;
    if (output == PartitionToolOutput::Log) {
        // A link planted at the log's name is not followed; without the log
        // the tool still runs, its output discarded.
        log.reset(open(kPartitionLog, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (log) {
            how.outFd = log.get();
            how.errToOutFd = true;
        }
    } else if (output == PartitionToolOutput::Capture) {
        how.capture = true;
    } else if (output == PartitionToolOutput::Scratch) {
        const std::string templ = ScratchTemplate(szScratchName, szDisk);
        if (!scratch.Create(templ)) {
            VLIBC_LOG("Failed to create [%s], errno=%d", templ.c_str(), errno);
            return -1;
        }
        how.outFd = scratch.Fd();
        how.errToOutFd = true;
    }
    vlibc::ToolResult result;
    const int status = vlibc::RunTool(argv, how, &result);
    if (pOut) {
        pOut->append(result.output);
    }
    if (scratch.Ok() && result.started && status != 0) {
        VLIBC_LOG("Output of [%s] kept in [%s]", argv[0].c_str(), scratch.c_str());
        scratch.Keep();
    }
    return status;
}

int PartitionToolWrite(const std::vector<std::string> &argv, PartitionToolOutput output)
{
    const int status = PartitionToolRun(argv, output);
    if (status != 0) {
        VLIBC_LOG("Failed to [%s], err=%d", vlibc::ToolCommandText(argv).c_str(), status);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    return 0;
}

} // namespace storage::internal
