// Value checks of the files that other programs source as shell or read
// line by line.
#include "netcfg_int.h"

#include <cstring>

namespace services::internal {

namespace {

// Characters that mean nothing to the shell in a word of an assignment.
bool ShellPlain(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == ':' || c == '/' || c == '@' || c == '%' || c == '+' || c == ',' || c == '=' || c >= 0x80;
}

} // namespace

std::string NetcfgField(const char *field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

bool NetcfgHasControl(std::string_view text)
{
    for (const unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}

bool NetcfgShellValue(std::string_view value, std::string *pOut)
{
    if (NetcfgHasControl(value)) {
        return false;
    }
    bool plain = !value.empty();
    for (const unsigned char c : value) {
        if (c == '"' || c == '\\' || c == '$' || c == '`') {
            return false;
        }
        plain = plain && ShellPlain(c);
    }
    *pOut = plain ? std::string(value) : "\"" + std::string(value) + "\"";
    return true;
}

} // namespace services::internal
