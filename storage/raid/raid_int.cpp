// md device paths, kernel levels, the mdadm runner, files under "/tmp" and
// the pauses shared by the RAID functions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "raid_int.h"
#include "vlibc/tool.h"

namespace storage::internal {

// Accepts "/dev/md2" as 2, but refuses "/dev/md2p1", where parsing stops at the 'p', and
// "/dev/md_d0", which has no digit after the prefix. *pMinor is written only on success and may be
// null.
bool RaidParseMdPath(const char *szPath, int *pMinor)
{
    constexpr std::string_view kPrefix = "/dev/md";
    if (!szPath || std::strncmp(szPath, kPrefix.data(), kPrefix.size()) != 0) {
        return false;
    }
    const char *digits = szPath + kPrefix.size();
    // strtol would also take leading spaces or a sign, so the first character must be a digit.
    if (*digits < '0' || *digits > '9') {
        return false;
    }
    char *end = nullptr;
    errno = 0;
    const long n = std::strtol(digits, &end, 10);
    // Where long has 64 bits, strtol accepts numbers that an int cannot hold, hence the separate
    // upper limit.
    if (errno != 0 || *end != '\0' || n > 0x7FFFFFFF) {
        return false;
    }
    if (pMinor) {
        *pMinor = static_cast<int>(n);
    }
    return true;
}

// Both 0 (the kernel does not run the array) and -1 (the read failed) end in an empty owner, so
// callers have one case to test.
vlibc::Owned<RAID_INFO, VEXARaidInfoFree> RaidReadForAdd(const char *szRaid)
{
    RAID_INFO *pRaw = nullptr;
    const int rc = VEXARaidInfoGet(szRaid, &pRaw);
    vlibc::Owned<RAID_INFO, VEXARaidInfoFree> info(pRaw);
    if (rc != 1) {
        VLIBC_LOG("Failed to get RAID '%s' info. Can not add disk into it. ", szRaid);
        info.reset();
    }
    return info;
}

bool RaidReadArgsCheck(const char *szPath, const void *pAnswer, int *pMinor)
{
    // pAnswer is only tested for null, which lets callers pass a pointer to any result type.
    if (!szPath || !pAnswer) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return false;
    }
    if (!RaidParseMdPath(szPath, pMinor)) {
        VLIBC_LOG_DEBUG("invalide path %s, errno=%m", szPath);
        VLIBC_ERR(VEXA_ERR_RAID_BAD_PATH);
        return false;
    }
    return true;
}

bool RaidAttrWrite(int minor, const char *szAttr, const char *szValue)
{
    char attr[96];
    // Setting errno here keeps the promise that a false return leaves a reason, since no system
    // call has run yet.
    if (minor < 0 || !vlibc::FormatInto(attr, sizeof(attr), "/sys/block/md%d/md/%s", minor, szAttr)) {
        errno = EINVAL;
        return false;
    }
    // An attribute the kernel does not offer is never made: O_CREAT stays off.
    const vlibc::UniqueFd fd(open(attr, O_WRONLY | O_TRUNC | O_CLOEXEC));
    const std::size_t len = std::strlen(szValue);
    // The value goes out in one write without a newline, and a short write counts as failure.
    return fd && write(fd.get(), szValue, len) == static_cast<ssize_t>(len);
}

namespace {

// Both directions of the name lookup read this table, so a new level needs one row here and a case
// in RaidLevelBitOfKernel.
constexpr struct {
    int level;
    std::string_view name;
} kLevelNames[] = {
    {RAID_LEVEL_RAID0, "raid0"}, {RAID_LEVEL_RAID1, "raid1"},   {RAID_LEVEL_RAID5, "raid5"},
    {RAID_LEVEL_RAID6, "raid6"}, {RAID_LEVEL_RAID10, "raid10"}, {RAID_LEVEL_LINEAR, "linear"},
};

} // namespace

const char *RaidLevelText(int level)
{
    for (const auto &row : kLevelNames) {
        if (row.level == level) {
            // data() can serve as a C string only because the names are views of whole string
            // literals, which end in NUL.
            return row.name.data();
        }
    }
    return nullptr;
}

int RaidLevelOfName(std::string_view name)
{
    for (const auto &row : kLevelNames) {
        if (row.name == name) {
            return row.level;
        }
    }
    return 0;
}

int RaidLevelOfPrefix(std::string_view text)
{
    int level = 0;
    std::size_t longest = 0;
    for (const auto &row : kLevelNames) {
        // "raid10+spare" matches "raid1" with 5 characters and "raid10" with 6; keeping the
        // longest makes the answer independent of the row order.
        if (row.name.size() > longest && text.substr(0, row.name.size()) == row.name) {
            level = row.level;
            longest = row.name.size();
        }
    }
    return level;
}

// The kernel's numbers are not the level bits: its 0 is raid0 and its -1 is linear, while a
// returned 0 means unsupported.
int RaidLevelBitOfKernel(int kernelLevel)
{
    switch (kernelLevel) {
    case 0:
        return RAID_LEVEL_RAID0;
    case 1:
        return RAID_LEVEL_RAID1;
    case 5:
        return RAID_LEVEL_RAID5;
    case 6:
        return RAID_LEVEL_RAID6;
    case 10:
        return RAID_LEVEL_RAID10;
    case -1:
        return RAID_LEVEL_LINEAR;
    default:
        return 0;
    }
}

RaidToolStatus RaidToolRun(const std::vector<std::string> &argv, int outFd)
{
    vlibc::ToolRun how;
    how.outFd = outFd;
    // The error stream joins the output only when the caller gave a descriptor for it.
    how.errToOutFd = outFd >= 0;
    vlibc::ToolResult result;
    vlibc::RunTool(argv, how, &result);
    RaidToolStatus status;
    // The default wait of -1 stays, which tells a tool that never ran from one that failed.
    if (!result.started) {
        return status;
    }
    if (result.termSignal > 0) {
        status.wait = result.termSignal;
    } else if (result.status >= 0) {
        // Mirrors the layout of a wait status: exit code 2 is stored as 512 and ExitCode() shifts
        // it back to 2, while signal 9 is stored as plain 9.
        status.wait = result.status << 8;
    }
    return status;
}

std::string RaidCommandText(const std::vector<std::string> &argv, std::string_view redirect)
{
    std::string text = vlibc::ToolCommandText(argv);
    text += redirect;
    return text;
}

// lstat looks at the name itself, so a link fails the test even when it leads to a regular file
// owned by root.
bool RaidRootRegularFile(const char *szPath)
{
    struct stat st;
    return szPath && lstat(szPath, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0;
}

vlibc::UniqueFd RaidOpenRootLog(const char *szPath)
{
    // Non-blocking so that a FIFO planted at the name cannot hold us.
    vlibc::UniqueFd fd(open(szPath, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    struct stat st;
    // The check uses the open descriptor, not the name, so the file examined is the one written.
    // Truncation waits until after it, which is why the open has no O_TRUNC: a file that fails the
    // check keeps its content.
    if (fd && fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0) {
        if (ftruncate(fd.get(), 0) != 0) {
            return vlibc::UniqueFd();
        }
    } else {
        fd.reset();
        // ENOENT is fine here, as the name is then already free for the new file.
        if (unlink(szPath) != 0 && errno != ENOENT) {
            return vlibc::UniqueFd();
        }
        // O_EXCL makes the open fail if something has appeared at the name since the unlink.
        fd.reset(open(szPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!fd) {
            return fd;
        }
    }
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags >= 0) {
        // Non-blocking mode was needed only for the first open; later writes should behave
        // normally.
        fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    }
    return fd;
}

} // namespace storage::internal
