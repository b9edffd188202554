// The simulated kernel's answers to system call 413, whether the file system
// under a path supports the system's access-control lists
// (include/platform/vfs.h).
#include <cerrno>
#include <charconv>
#include <string>
#include <string_view>

#include "model_int.h"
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

// This kernel has no such call: the answer file stands in for it, and
// without an answer the call is not provided.
int AclModelSupport(const char *path, int value, int kind)
{
    constexpr const char *kSimDir = "/sys/fs/vexa_acl";
    AppendLine(std::string(kSimDir) + "/calls", std::to_string(kind) + " " + std::to_string(value) + " " + path);
    std::string text;
    long answer = 0;
    if (!ReadWhole(std::string(kSimDir) + "/answers", text) || !AclAnswerFind(text, kind, path, answer)) {
        errno = ENOSYS;
        return -1;
    }
    if (answer < 0) {
        errno = static_cast<int>(-answer);
        return -1;
    }
    return static_cast<int>(answer);
}

} // namespace platform::internal
