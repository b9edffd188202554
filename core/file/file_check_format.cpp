#include <string_view>

#include "vlibc/file.h"
#include "vlibc/log.h"

// A line format is handed to printf with exactly two text arguments, so it
// may hold no conversion but those two "%s": anything else would read
// arguments that are not there.
static bool FormatIsValid(std::string_view fmt)
{
    int conversions = 0;
    for (size_t i = fmt.find('%'); i != std::string_view::npos; i = fmt.find('%', i + 2)) {
        if (i + 1 >= fmt.size() || fmt[i + 1] != 's') {
            return false;
        }
        ++conversions;
    }
    if (conversions != 2) {
        return false;
    }
    size_t first = fmt.find("%s");
    size_t eq = fmt.find('=', first + 2);
    if (eq == std::string_view::npos) {
        return false;
    }
    size_t second = fmt.find("%s", eq + 1);
    if (second == std::string_view::npos) {
        return false;
    }
    return fmt.find('\n', second + 2) != std::string_view::npos;
}

extern "C" int VLIBCFileCheckFormat(const char *szFormat)
{
    if (!szFormat || FormatIsValid(szFormat)) {
        return 1;
    }
    VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
    return 0;
}
