// Every section of a file read in one pass (vlibc/section.h).
#include <string>
#include <string_view>

#include "file_int.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

using namespace core::internal;

namespace vlibc {

int ForEachSection(const char *szFile,
                   const std::function<bool(const char *szSection, const VLIBC_SZ_HASH *pPairs)> &fn)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);

    vlibc::UniqueFile in(fopen(szFile, "re"));
    if (!in) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    vlibc::OwnedHash pairs(VLIBCSzHashAlloc(1024));
    if (!pairs) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    std::string name;
    bool inside = false;
    // The section read so far goes to the callback: false when it stops.
    auto deliver = [&]() {
        if (!inside) {
            return true;
        }
        inside = false;
        const bool more = fn(name.c_str(), pairs.get());
        VLIBCSzHashReset(pairs.get());
        return more;
    };
    LineReader reader(in.get());
    while (reader.Next()) {
        std::string_view line = reader.Line();
        if (!line.empty() && line.front() == '[') {
            // Any line that begins with a bracket ends the body, as for
            // VLIBCFileGetSection; only a whole header begins a section.
            if (!deliver()) {
                return 0;
            }
            if (LineIsSection(line)) {
                std::string_view text = TrimSpace(line);
                const size_t open = text.find('[');
                const size_t close = text.rfind(']');
                name.assign(text.substr(open + 1, close - open - 1));
                inside = true;
            }
            continue;
        }
        if (!inside) {
            continue;
        }
        std::string key, value;
        if (!SplitPair(line, key, value)) {
            continue;
        }
        if (VLIBCSzHashSetValue(pairs.ptr(), key.c_str(), value.c_str()) < 0) {
            return -1;
        }
    }
    if (reader.Failed()) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    deliver();
    return 0;
}

} // namespace vlibc
