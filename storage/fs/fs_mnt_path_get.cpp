// The mount point that holds a path.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "vexa/fs.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

// Climbs from the path towards "/" until a folder and its parent lie on different devices, then
// writes that folder's resolved path to the caller's buffer. A relative path is first joined to
// the working directory, so the text here starts with "/". Each cut keeps that slash: "/volume1/a"
// becomes "/volume1", then "/".
void CutLastComponent(std::string &dir)
{
    const std::size_t slash = dir.find_last_of('/');
    dir.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
}

} // namespace

int VEXAFSMntPathGet(const char *szPath, char *szMntPath, int cbMntPath)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != szMntPath, -1);
    VLIBC_CHECK_ARG(0 < cbMntPath, -1);

    std::string dir;
    if (szPath[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof(cwd))) {
            return -1;
        }
        dir = std::string(cwd) + "/" + szPath;
    } else {
        dir = szPath;
    }
    struct stat st;
    // A file or a missing last component starts the climb from its folder. Only one component is
    // dropped, so a missing parent fails in the loop.
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        CutLastComponent(dir);
    }

    // A mount point is where the device changes between a folder and its
    // parent; "/" is its own parent.
    for (;;) {
        struct stat self;
        struct stat parent;
        if (stat(dir.c_str(), &self) != 0 || stat((dir + "/..").c_str(), &parent) != 0) {
            return -1;
        }
        // Without the test for "/" the climb would not end there, as cutting "/" leaves "/".
        if (self.st_dev != parent.st_dev || dir == "/") {
            break;
        }
        CutLastComponent(dir);
    }

    const vlibc::UniqueMalloc<char> real(realpath(dir.c_str(), nullptr));
    if (!real) {
        return -1;
    }
    if (!vlibc::FormatInto(szMntPath, cbMntPath, "%s", real.get())) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}
