// The folder of a stored share.
#include "share_int.h"

// Looks the share up by name and copies its path into the caller's buffer, treating a stored but
// empty path as a format error rather than returning an empty string.
int VEXASharePathGetByName(const char *szName, char *szPath, int cbPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szName, -1);
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);
    VLIBC_CHECK_ARG(0 < cbPath, -1);
    vlibc::Owned<VEXA_SHARE, VEXAShareFree> share;
    if (VEXAShareGet(szName, share.ptr()) != 0) {
        return -1;
    }
    if (share.get()->szPath[0] == '\0') {
        VLIBC_LOG("Cannot get the path of %s.", szName);
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    return shares::internal::CopyText(szPath, cbPath, share.get()->szPath) ? 0 : -1;
}
