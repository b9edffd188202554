// The copies behind the writer's backup, restore and cleanup: whole files
// and folders, copied, moved or removed by the system's tools, each path
// one argument of its own.
#include <sys/stat.h>

#include <string>

#include "port_int.h"
#include "vlibc/log.h"
#include "vlibc/str.h"
#include "vlibc/tool.h"

namespace services::internal {

int ServiceConfPathRemove(const char *szPath)
{
    const std::string path = szPath ? std::string(vlibc::TrimQuoted(szPath)) : std::string();
    if (path.empty()) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Bad Parameters!" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        return 0;
    }
    // The step runs /bin/rm -rf itself, as the package scripts do.
    if (vlibc::RunTool({"/bin/rm", "-rf", path}) != 0) {
        VLIBC_ERR(VLIBC_ERR_CHILD);
        VLIBC_LOG("Failed to rm -rf %s" VLIBC_ERR_SUFFIX, path.c_str(), VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

int ServiceConfPathCopy(const char *szSrc, const char *szDst, int blMove)
{
    const std::string src = szSrc ? std::string(vlibc::TrimQuoted(szSrc)) : std::string();
    const std::string dst = szDst ? std::string(vlibc::TrimQuoted(szDst)) : std::string();
    if (src.empty() || dst.empty()) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Bad Parameters!" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    struct stat st;
    if (stat(src.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        VLIBC_ERR(VLIBC_ERR_NO_SOURCE);
        VLIBC_LOG("Source path is not valid (src path: %s)" VLIBC_ERR_SUFFIX, src.c_str(), VLIBC_ERR_ARGS);
        return -1;
    }
    if (S_ISREG(st.st_mode) && dst.back() == '/') {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("source/target must both be folder or file" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    // A folder copied onto an existing folder would land inside it.
    if (ServiceConfPathRemove(dst.c_str()) != 0) {
        return -1;
    }
    // The step runs /bin/mv -f or /bin/cp -rf itself, as the package scripts do.
    if (blMove) {
        if (vlibc::RunTool({"/bin/mv", "-f", src, dst}) != 0) {
            VLIBC_ERR(VLIBC_ERR_CHILD);
            VLIBC_LOG("Failed to mv -f %s %s" VLIBC_ERR_SUFFIX, src.c_str(), dst.c_str(), VLIBC_ERR_ARGS);
            return -1;
        }
    } else if (vlibc::RunTool({"/bin/cp", "-rf", src, dst}) != 0) {
        VLIBC_ERR(VLIBC_ERR_CHILD);
        VLIBC_LOG("Failed to cp -rf %s %s" VLIBC_ERR_SUFFIX, src.c_str(), dst.c_str(), VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

} // namespace services::internal
