// Whether a text would take more than one line of a line-based file.
#include <cstring>

#include "vlibc/str.h"

namespace vlibc {

bool HasLineBreak(std::string_view text)
{
    return !text.empty() &&
           (std::memchr(text.data(), '\n', text.size()) || std::memchr(text.data(), '\r', text.size()));
}

} // namespace vlibc
