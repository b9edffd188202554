// A folder made with its parents as mkdir -p does it (vlibc/folder_tree.h).
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "file_int.h"
#include "vlibc/error_state.h"
#include "vlibc/folder_tree.h"
#include "vlibc/rewrite.h"

namespace vlibc {

using core::internal::FailWith;

int MakeDirs(const char *path, Where where)
{
    if (!path || !*path) {
        return FailWith(VLIBC_ERR_BAD_ARGUMENT, EINVAL, where);
    }
    const std::string whole = path;
    const mode_t mask = umask(022);
    umask(mask);
    for (size_t end = 0; end != std::string::npos;) {
        end = whole.find('/', end + 1);
        while (end != std::string::npos && whole[end - 1] == '/') {
            end = whole.find('/', end + 1);
        }
        const std::string part = whole.substr(0, end);
        const bool last = end == std::string::npos || whole.find_first_not_of('/', end) == std::string::npos;
        if (mkdir(part.c_str(), 0777) == 0) {
            // mkdir leaves the umask's mode; a folder above the last one
            // must let its owner make the next one in it.
            if (!last && (~mask & 0300) != 0300 && chmod(part.c_str(), (0777 & ~mask) | 0300) != 0) {
                return FailWith(VLIBC_ERR_WRITE, errno, where);
            }
            // A folder made lasts only once the folder above holds it on
            // the disk: what the caller then puts in it would go with it.
            if (SyncFolderOf(part.c_str()) != 0) {
                return FailWith(VLIBC_ERR_WRITE, errno, where);
            }
        } else if (errno != EEXIST) {
            return FailWith(VLIBC_ERR_WRITE, errno, where);
        } else {
            struct stat st;
            if (stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
                return FailWith(VLIBC_ERR_NOT_DIR, ENOTDIR, where);
            }
        }
        if (last) {
            break;
        }
    }
    return 0;
}

} // namespace vlibc
