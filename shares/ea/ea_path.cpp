// The path of one stream of a file or folder, in the @eaDir store or as
// the AppleDouble companion.
#include <cerrno>
#include <cstring>

#include "ea_int.h"

int VEXAEAPath(int form, const char *szPath, const char *szStream, char *szBuf, int cbBuf, int store)
{
    if (!szStream || !szPath) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    switch (store) {
    case VEXA_EA_STORE_APPLEDOUBLE:
        return VEXAEAAdPath(szPath, szBuf, cbBuf) == 0 ? 0 : -1;
    case VEXA_EA_STORE_EADIR:
        return EaPathBuild(form, szPath, szStream, szBuf, cbBuf) == 0 ? 0 : -1;
    default:
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
}

int EaPathBuild(int form, const char *szPath, const char *szStream, char *szBuf, int cbBuf)
{
    if (!szPath || !szStream || !*szPath) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    std::string copy = shares::internal::EaPathCopy(szPath);
    // The test is on the name as given: a cut name must not let a path
    // through that the uncut one would not fit.
    const std::size_t total = copy.size() + std::strlen(szStream);
    const std::size_t limit = form == VEXA_EA_FORM_FLAT ? total + 9 : total + 8;
    if (limit > shares::internal::kEaPathMax || cbBuf <= 0 || total + 9 > static_cast<std::size_t>(cbBuf)) {
        VLIBC_ERR(VEXA_ERR_EA_TOO_LONG);
        errno = ENAMETOOLONG;
        return -1;
    }
    std::string name;
    if (form == VEXA_EA_FORM_FLAT) {
        const std::size_t slash = copy.rfind('/');
        const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
        name = shares::internal::EaShortName(copy.substr(start));
        copy.replace(start, std::string::npos, name);
    }
    if (VEXAEADirPath(form, copy.c_str(), szBuf, cbBuf) != 0) {
        return -1;
    }
    std::string tail = "/";
    if (form == VEXA_EA_FORM_FLAT) {
        tail += name;
        tail += '@';
    }
    tail += szStream;
    const std::size_t used = std::strlen(szBuf);
    if (used + tail.size() + 1 > static_cast<std::size_t>(cbBuf)) {
        szBuf[0] = '\0';
        VLIBC_ERR(VEXA_ERR_EA_TOO_LONG);
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(szBuf + used, tail.c_str(), tail.size() + 1);
    return 0;
}
