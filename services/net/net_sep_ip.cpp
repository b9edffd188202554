// The four numbers of a dotted address text. Each number is read as C reads
// an integer literal, so "0x" forms are hexadecimal and leading zeros octal,
// as the settings files written by older releases may hold them.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "net_int.h"
#include "vlibc/log.h"

namespace {

constexpr size_t kTextBytes = 32;

// A number at the cursor; false when there is none. A value beyond the
// range of an int is held at the nearest end of it, so that no range check
// after this mistakes it for a small number.
bool Number(const char *&cursor, int &value)
{
    char *end = nullptr;
    errno = 0;
    const long n = strtol(cursor, &end, 0);
    if (end == cursor) {
        return false;
    }
    value = n > INT_MAX ? INT_MAX : (n < INT_MIN ? INT_MIN : static_cast<int>(n));
    cursor = end;
    return true;
}

} // namespace

int VLIBNetSepIP(const char *szIP, int rgPart[4])
{
    VLIBC_CHECK_ARG(((void *)0) != szIP, 0);
    VLIBC_CHECK_ARG(((void *)0) != rgPart, 0);

    char text[kTextBytes];
    if (strnlen(szIP, kTextBytes) >= kTextBytes) {
        VLIBC_ERR(VEXA_ERR_NET_BAD_ADDRESS);
        return 0;
    }
    strcpy(text, szIP);

    const char *cursor = text;
    for (int part = 0; part < 3; ++part) {
        if (!Number(cursor, rgPart[part]) || cursor[0] != '.' || cursor[1] == '.') {
            VLIBC_ERR(VEXA_ERR_NET_BAD_ADDRESS);
            return part;
        }
        ++cursor;
    }
    if (*cursor == '\0') {
        return 3;
    }
    if (!Number(cursor, rgPart[3]) || *cursor != '\0') {
        VLIBC_ERR(VEXA_ERR_NET_BAD_ADDRESS);
        return 3;
    }
    return 4;
}
