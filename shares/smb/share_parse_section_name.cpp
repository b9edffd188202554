// The name of a section header line.
#include <cstdio>
#include <string_view>

#include "vexa/smb.h"
#include "vlibc/log.h"

int VEXAShareParseSectionName(const char *szLine, char *szBuf, int cbBuf)
{
    VLIBC_CHECK_ARG(((void *)0) != szLine, -1);
    VLIBC_CHECK_ARG(((void *)0) != szBuf, -1);
    VLIBC_CHECK_ARG(0 < cbBuf, -1);
    std::string_view text(szLine);
    if (const size_t open = text.find('['); open != std::string_view::npos) {
        text.remove_prefix(open + 1);
    }
    if (const size_t close = text.rfind(']'); close != std::string_view::npos) {
        text = text.substr(0, close);
    }
    // The name is data: a percent sign in it stays a percent sign.
    std::snprintf(szBuf, static_cast<size_t>(cbBuf), "%.*s", static_cast<int>(text.size()), text.data());
    return 0;
}
