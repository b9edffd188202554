// The store folder of a file or folder.
#include <cerrno>
#include <cstring>

#include "ea_int.h"

// Puts the store folder beside the file: "/a/b" gives "/a/@eaDir", or "/a/@eaDir/b" in the folder
// form, and a bare name gives a relative path.
int VEXAEADirPath(int form, const char *szPath, char *szBuf, int cbBuf)
{
    if (!szBuf || !szPath || !*szPath) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        errno = ENOENT;
        return -1;
    }
    const std::string copy = shares::internal::EaPathCopy(szPath);
    const std::size_t slash = copy.rfind('/');
    std::string result = slash == std::string::npos ? std::string() : copy.substr(0, slash + 1);
    result += shares::internal::kEaDirName;
    if (form == VEXA_EA_FORM_FOLDER) {
        result += '/';
        result += slash == std::string::npos ? copy : copy.substr(slash + 1);
    }
    // The given path may have at most 4088 bytes (4088 + 7 = 4095), however large the buffer; a
    // refusal leaves szBuf untouched.
    if (std::strlen(szPath) + 7 > shares::internal::kEaPathMax - 1 || cbBuf <= 0 ||
        result.size() + 1 > static_cast<std::size_t>(cbBuf)) {
        VLIBC_ERR(VEXA_ERR_EA_TOO_LONG);
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(szBuf, result.c_str(), result.size() + 1);
    return 0;
}
