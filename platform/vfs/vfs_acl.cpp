// System call 413 of the appliance's kernel: whether the file system under a
// path supports the system's access-control lists.
#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>

#ifdef VEXA_APPLIANCE_KERNEL
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "model/model_int.h"
#include "platform/vfs.h"
#include "vfs_int.h"

namespace platform::internal {

namespace {

// One number of a line and the blank after it; false when there is none.
bool TakeNumber(std::string_view &line, long &value)
{
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
    if (ec != std::errc() || end == line.data() + line.size() || *end != ' ') {
        return false;
    }
    line.remove_prefix(static_cast<std::size_t>(end - line.data()) + 1);
    return true;
}

} // namespace

bool AclAnswerFind(std::string_view text, int kind, std::string_view path, long &answer)
{
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        long lineKind = 0;
        long lineAnswer = 0;
        if (TakeNumber(line, lineKind) && TakeNumber(line, lineAnswer) && lineKind == kind && line == path) {
            answer = lineAnswer;
            return true;
        }
    }
    return false;
}

} // namespace platform::internal

int PlatformAclSupport(const char *szPath, int iValue, int iKind)
{
    if (!szPath) {
        errno = EFAULT;
        return -1;
    }
#ifdef VEXA_APPLIANCE_KERNEL
    constexpr long kSysAclSupport = 413;
    return static_cast<int>(syscall(kSysAclSupport, szPath, iValue, iKind));
#else
    // This kernel has no such call: the simulated kernel's answer file
    // stands in for it, and without an answer the call is not provided.
    constexpr const char *kSimDir = "/sys/fs/vexa_acl";
    platform::internal::AppendLine(std::string(kSimDir) + "/calls",
                                   std::to_string(iKind) + " " + std::to_string(iValue) + " " + szPath);
    std::string text;
    long answer = 0;
    if (!platform::internal::ReadWhole(std::string(kSimDir) + "/answers", text) ||
        !platform::internal::AclAnswerFind(text, iKind, szPath, answer)) {
        errno = ENOSYS;
        return -1;
    }
    if (answer < 0) {
        errno = static_cast<int>(-answer);
        return -1;
    }
    return static_cast<int>(answer);
#endif
}
