#include <string_view>

#include "vlibc/file.h"
#include "vlibc/log.h"

// A line format is handed to printf with exactly two text arguments, so it
// may hold no conversion but those two "%s", and "%%", which reads none:
// anything else would read arguments that are not there. The key's "%s"
// comes first, then '=', then the value's "%s", then a line break.
static bool FormatIsValid(std::string_view fmt)
{
    size_t conversions[2] = {};
    int count = 0;
    for (size_t i = fmt.find('%'); i != std::string_view::npos; i = fmt.find('%', i + 2)) {
        if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
            continue;
        }
        if (i + 1 >= fmt.size() || fmt[i + 1] != 's' || count == 2) {
            return false;
        }
        conversions[count++] = i;
    }
    if (count != 2) {
        return false;
    }
    const size_t eq = fmt.find('=', conversions[0] + 2);
    return eq < conversions[1] && fmt.find('\n', conversions[1] + 2) != std::string_view::npos;
}

extern "C" int VLIBCFileCheckFormat(const char *szFormat)
{
    if (!szFormat || FormatIsValid(szFormat)) {
        return 1;
    }
    VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
    return 0;
}
