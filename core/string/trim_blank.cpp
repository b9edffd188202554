// The blanks around a field of a tool's answer or of a line of a file.
#include "vlibc/str.h"

namespace vlibc {

std::string_view TrimBlank(std::string_view text)
{
    constexpr std::string_view kBlank = " \t\r\n";
    const size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

} // namespace vlibc
