#include <string>
#include <string_view>

#include "file_int.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/section.h"

using namespace core::internal;

extern "C" int VLIBCFileGetSection(const char *szFile, const char *szSection, VLIBC_SZ_HASH **ppHash)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != szSection, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppHash, -1);
    VLIBC_CHECK_ARG(((void *)0) != *ppHash, -1);

    vlibc::UniqueFile in(fopen(szFile, "re"));
    if (!in) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    // A lookup reads only as far as the end of its section (the first of
    // its name, as in the section file model): the reserved sections of a
    // large smb.conf stand at its top.
    // Only a line that holds "[name]" can be the section's header: the
    // thousands of lines of other sections before it are passed over a
    // block at a time.
    const std::string header = std::string("[") + szSection + "]";
    LineReader reader(in.get());
    bool inside = false;
    while (inside ? reader.Next() : reader.NextHolding(header)) {
        std::string_view line = reader.Line();
        if (!inside) {
            inside = HeaderMatches(line, szSection);
            continue;
        }
        if (line.front() == '[') {
            break;
        }
        std::string_view key, value;
        if (!SplitPair(line, key, value)) {
            continue;
        }
        if (vlibc::HashSetValue(ppHash, key, value) < 0) {
            return -1;
        }
    }
    return VLIBCSzHashPairNum(*ppHash);
}
