// A path cut after its first components.
#include <cstring>

#include "vexa/volume.h"
#include "vlibc/log.h"

int VEXAPathComponentsCut(const char *szPath, int iComponents, char *szBuf, int cbBuf)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);
    VLIBC_CHECK_ARG('/' == szPath[0], -1);
    VLIBC_CHECK_ARG(((void *)0) != szBuf, -1);
    VLIBC_CHECK_ARG(0 < iComponents, -1);
    VLIBC_CHECK_ARG(0 < cbBuf, -1);
    VLIBC_CHECK_ARG((size_t)cbBuf > strlen(szPath), -1);

    std::strcpy(szBuf, szPath);
    // The leading "/" is the first; the (n + 1)-th ends the n-th component.
    int slashes = 0;
    for (char *p = szBuf; *p; ++p) {
        if (*p == '/' && ++slashes == iComponents + 1) {
            *p = '\0';
            return 0;
        }
    }
    if (slashes < iComponents) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    return 0;
}
