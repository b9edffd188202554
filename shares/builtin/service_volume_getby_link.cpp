// Where a service link points, and on which volume.
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "vexa/builtin.h"
#include "vexa/share.h"
#include "vexa/volume.h"
#include "vlibc/log.h"

int VLIBServiceVolumeGetbyLink(const char *szLinkPath, char *szTarget, int cbTarget, char *szVolume, int cbVolume)
{
    VLIBC_CHECK_ARG(((void *)0) != szLinkPath && '\0' != szLinkPath[0], -1);
    VLIBC_CHECK_ARG(((void *)0) != szTarget && 0 < cbTarget, -1);
    VLIBC_CHECK_ARG(((void *)0) != szVolume && 0 < cbVolume, -1);
    // Cleared first, so every later return leaves both buffers as valid strings.
    std::memset(szTarget, 0, static_cast<size_t>(cbTarget));
    std::memset(szVolume, 0, static_cast<size_t>(cbVolume));

    char target[PATH_MAX];
    // One byte is kept back because readlink does not terminate the text it writes.
    const ssize_t len = readlink(szLinkPath, target, sizeof(target) - 1);
    if (len < 0) {
        // A link that does not exist is no error: the result is 0 with both strings empty.
        if (errno == ENOENT) {
            return 0;
        }
        if (errno == EINVAL) {
            VLIBC_ERR(VEXA_ERR_SERVICE_LINK_NOT_LINK);
            return -1;
        }
        VLIBC_LOG("szLinkPath = %s ,link value = %s , errno=%m", szLinkPath, szTarget);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    target[len] = '\0';
    // A cut target would name another folder: it does not fit, so it is
    // an error.
    if (len >= cbTarget) {
        // With cbTarget 10 a target of 9 characters fits with its terminator and one of 10 does
        // not.
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    std::memcpy(szTarget, target, static_cast<size_t>(len) + 1);

    const bool isDir = VEXAShareCheckFolderState(szTarget) == 1;
    VOL_PATH_INFO info;
    if (VEXAVolumeRootPathParse(szTarget, &info) != 0) {
        VLIBC_LOG("Fail to parse volume path of [%s]", szTarget);
        return 0;
    }
    std::snprintf(szVolume, static_cast<size_t>(cbVolume), "%s", info.root);
    // A result of 1 needs both a parsed volume and a folder state of 1; with another state the
    // volume is still reported.
    return isDir ? 1 : 0;
}
