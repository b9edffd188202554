// The component size of an array from sysfs, and the major number of
// partitionable arrays that tells which sysfs folder holds it.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/md.h"
#include "raid_int.h"
#include "vlibc/file_read.h"

namespace storage::internal {

long RaidMdpMajorFromText(std::string_view text)
{
    std::string previous;
    std::string lastNumber;
    bool blockSection = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '#') {
            const std::size_t nl = text.find('\n', i);
            i = nl == std::string_view::npos ? text.size() : nl + 1;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        std::string word;
        if (c == '"') {
            const std::size_t close = text.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? text.size() : close;
            word.assign(text.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? text.size() : close + 1;
        } else {
            const std::size_t start = i;
            while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '#' &&
                   text[i] != '"') {
                ++i;
            }
            word.assign(text.substr(start, i - start));
        }
        if (previous == "Block" && word == "devices:") {
            blockSection = true;
        } else if (blockSection && word == "mdp" && !lastNumber.empty()) {
            return std::strtol(lastNumber.c_str(), nullptr, 10);
        }
        if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) {
            lastNumber = word;
        }
        previous = std::move(word);
    }
    return -1;
}

} // namespace storage::internal

namespace {

// Looked up once per process; a "/proc/devices" that cannot be read is
// asked again next time.
long gMdpMajor = -1;

long MdpMajor()
{
    if (gMdpMajor != -1) {
        return gMdpMajor;
    }
    const std::optional<std::string> text = vlibc::ReadFile("/proc/devices");
    if (!text) {
        return -1;
    }
    gMdpMajor = storage::internal::RaidMdpMajorFromText(*text);
    return gMdpMajor;
}

// The attribute holds at most this many bytes; a longer text is no size.
constexpr std::size_t kAttrBytes = 50;

} // namespace

uint64_t VEXARaidComponentSizeGet(int fd)
{
    unsigned major = 0;
    unsigned minor = 0;
    if (VPLATMdDeviceGet(fd, &major, &minor) != 0) {
        return 0;
    }
    char path[64];
    const long mdp = MdpMajor();
    const bool ok = mdp >= 0 && static_cast<long>(major) == mdp
                        ? vlibc::FormatInto(path, sizeof(path), "/sys/block/md_d%u/md/component_size", minor >> 6)
                        : vlibc::FormatInto(path, sizeof(path), "/sys/block/md%u/md/component_size", minor);
    if (!ok) {
        return 0;
    }
    const vlibc::UniqueFd attr(open(path, O_RDONLY | O_CLOEXEC));
    if (!attr) {
        return 0;
    }
    char text[kAttrBytes + 1] = {};
    const ssize_t n = read(attr.get(), text, kAttrBytes);
    if (n <= 0 || static_cast<std::size_t>(n) >= kAttrBytes) {
        return 0;
    }
    // KiB in the attribute, sectors for the caller.
    return std::strtoull(text, nullptr, 10) * 2;
}
