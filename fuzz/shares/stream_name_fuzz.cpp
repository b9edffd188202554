// Stream names as the Apple and Windows clients send them, mapped onto the
// extended-attribute names the kernel takes: the result always lies in a
// namespace, keeps the name, and fits the buffer or is refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vfs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::string name = input.substr(0, input.find('\0'));
    for (size_t cb : {size_t{1}, name.size() + 1, name.size() + 6, size_t{256}}) {
        std::vector<char> buf(cb);
        if (PlatformStreamXattrName(name.c_str(), buf.data(), cb) != 0) {
            continue;
        }
        const std::string_view got(buf.data());
        const bool inNamespace = got.starts_with("user.") || got.starts_with("trusted.") ||
                                 got.starts_with("security.") || got.starts_with("system.");
        if (name.empty() || !inNamespace || !got.ends_with(name) || got.size() + 1 > cb) {
            std::abort();
        }
    }
    char fork[64];
    PlatformResourceForkPath(name.c_str(), fork, sizeof(fork));
    return 0;
}
