// Whether a kernel module is loaded, by its folder under "/sys/module".
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "vlibc/log.h"
#include "vlibc/proc.h"

// Gives 1 when the name is a directory there, 0 when stat reports ENOENT, -1 for every other
// outcome.
int VLIBCProcModuleIsLoad(const char *szModule)
{
    VLIBC_CHECK_ARG(((void *)0) != szModule, -1);
    // An empty name would leave "/sys/module/" itself, a directory, and so answer 1.
    VLIBC_CHECK_ARG(0 != *szModule, -1);
    const std::string path = std::string("/sys/module/") + szModule;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return 0;
        }
        VLIBC_ERR(VLIBC_ERR_STAT);
        return -1;
    }
    if (!S_ISDIR(st.st_mode)) {
        VLIBC_ERR(VLIBC_ERR_NOT_DIR);
        return -1;
    }
    return 1;
}
