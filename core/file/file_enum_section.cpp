#include <string>
#include <string_view>

#include "file_int.h"
#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/section.h"

using namespace core::internal;

// Header lines are read into a buffer of this size (with the NUL) by every
// program that lists sections; a longer one is refused rather than cut.
constexpr size_t kHeaderMax = 1023;

extern "C" int VLIBCFileEnumSection(const char *szFile, VLIBC_SZ_LIST **ppList)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);
    VLIBC_CHECK_ARG(((void *)0) != *ppList, -1);

    vlibc::UniqueFile in(fopen(szFile, "re"));
    if (!in) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    LineReader reader(in.get());
    while (reader.Next()) {
        std::string_view line = reader.Line();
        if (!LineIsSection(line)) {
            continue;
        }
        if (line.size() > kHeaderMax) {
            VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
            return -1;
        }
        std::string_view text = TrimSpace(line);
        size_t open = text.find('[');
        size_t close = text.rfind(']');
        std::string name(text.substr(open + 1, close - open - 1));
        if (VLIBCSzListPush(ppList, name.c_str()) < 0) {
            return -1;
        }
    }
    return (*ppList)->count;
}
