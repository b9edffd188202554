// The colon-separated account files write ":" inside a field as ";," and
// ";" as ";;"; a lone ";" cannot come from the writer and ends the field.
#include <cstring>

#include "vlibc/log.h"
#include "vlibc/str.h"

int VLIBCStrDecodeColon(const char *szSrc, char *szDst, int cbDst)
{
    if (!szSrc || !szDst || szSrc == szDst) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (cbDst <= 0 || static_cast<size_t>(cbDst) < std::strlen(szSrc) + 1) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    int cch = 0;
    for (const char *p = szSrc; *p; ++p) {
        if (*p != ';') {
            szDst[cch++] = *p;
        } else if (p[1] == ',') {
            szDst[cch++] = ':';
            ++p;
        } else if (p[1] == ';') {
            szDst[cch++] = ';';
            ++p;
        } else {
            break;
        }
    }
    szDst[cch] = '\0';
    return cch;
}
