/*
 * Reads the first line of "/tmp/<key>" into the caller's buffer, cut to cbValue - 1 characters; a
 * newline that fits is kept.
 */
#include <cstdio>
#include <string>

#include "vlibc/conf.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

int VLIBCConfInfoGetKeyvalFromTmp(const char *szKey, char *szValue, int cbValue)
{
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != szValue, -1);
    VLIBC_CHECK_ARG(0 < cbValue, -1);
    const std::string path = std::string("/tmp/") + szKey;
    const vlibc::UniqueFile in(std::fopen(path.c_str(), "re"));
    if (!in) {
        return -1;
    }
    szValue[0] = '\0';
    // An empty file still returns 0, with an empty string.
    if (!std::fgets(szValue, cbValue, in.get())) {
        szValue[0] = '\0';
    }
    return 0;
}
