// Where an encrypted share keeps its store: beside the share folder, in the
// same directory, its name wrapped in "@".
#include <cstdio>
#include <cstring>
#include <string_view>

#include "share_int.h"

int VEXAShareEncryptionPathGet(const char *szSharePath, char *szEncPath, int cbEncPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szSharePath, -1);
    VLIBC_CHECK_ARG(((void *)0) != szEncPath, -1);
    VLIBC_CHECK_ARG(0 < cbEncPath, -1);
    const std::string_view path(szSharePath);
    if (path.size() + 3 > static_cast<size_t>(cbEncPath)) {
        szEncPath[0] = '\0';
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    const size_t slash = path.rfind('/');
    // Without a last component ("/volume1/music/") the store would be "@@"
    // inside the folder it belongs beside.
    if (slash == std::string_view::npos || slash + 1 == path.size()) {
        VLIBC_LOG("[%s] path error", szSharePath);
        VLIBC_ERR(VEXA_ERR_SHARE_PATH_ERROR);
        return -1;
    }
    const std::string_view dir = path.substr(0, slash);
    const std::string_view name = path.substr(slash + 1);
    std::snprintf(szEncPath, static_cast<size_t>(cbEncPath), "%.*s/@%.*s@", static_cast<int>(dir.size()), dir.data(),
                  static_cast<int>(name.size()), name.data());
    return 0;
}
