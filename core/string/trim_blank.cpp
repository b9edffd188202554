// The blanks around a field of a tool's answer or of a line of a file.
#include "vlibc/str.h"

namespace vlibc {

std::string_view TrimBlank(std::string_view text, std::string_view blanks)
{
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace vlibc
