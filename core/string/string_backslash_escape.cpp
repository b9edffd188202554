// Backslash before every character, for arguments of tools that unescape.
#include "vlibc/str.h"

int VLIBCStrBackslashEscape(const char *szSrc, char *szDst, int cbDst)
{
    if (!szSrc || !szDst || cbDst <= 0) {
        return -1;
    }
    int cch = 0;
    for (const char *p = szSrc; *p; ++p) {
        if (cch + 2 >= cbDst) {
            szDst[cch] = '\0';
            return -1;
        }
        szDst[cch++] = '\\';
        szDst[cch++] = *p;
    }
    szDst[cch] = '\0';
    return 0;
}
