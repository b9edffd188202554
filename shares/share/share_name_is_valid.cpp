// Which share names are valid, and which of them may be created.
#include <string_view>

#include "share_int.h"
#include "vlibc/unicode.h"

namespace {

constexpr int kShareNameMaxChars = 32;

bool ByteAllowed(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_' || c == ' ' || c >= 0x80;
}

} // namespace

int VEXAShareNameIsValid(const char *szName)
{
    VLIBC_CHECK_ARG(((void *)0) != szName, 0);
    const std::string_view name(szName);
    if (name.empty() || name.front() == '-' || name.front() == ' ' || name.back() == ' ') {
        return 0;
    }
    for (char c : name) {
        if (!ByteAllowed(static_cast<unsigned char>(c))) {
            return 0;
        }
    }
    // The name is a database key, a Samba section and a folder name: bytes
    // that are no UTF-8 would upper-case, compare and show differently in
    // each of them. The character count refuses them (-1).
    const int chars = VLIBCUnicodeUTF8StrCountChar(szName);
    return chars > 0 && chars <= kShareNameMaxChars ? 1 : 0;
}

int VEXAShareNameIsValidForCreate(const char *szName)
{
    if (VEXAShareNameIsValid(szName) != 1) {
        return 0;
    }
    const std::string_view name(szName);
    if (name == "." || name == "..") {
        return 0;
    }
    return shares::internal::ShareNameInSet(szName, {"home", "printers", "global", "lost+found"}) ? 0 : 1;
}
