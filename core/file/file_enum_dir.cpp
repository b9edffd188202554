/*
 * Adds to the caller's list the bare names of those directory entries that pass a type filter and,
 * if a pattern is given, VLIBCFileLineMatch. The list must exist before the call. Subdirectories
 * are not entered.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "vlibc/file.h"
#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

extern "C" int VLIBCFileEnumDir(const char *szDir, const char *szPattern, VLIBC_SZ_LIST **ppList, int flags)
{
    VLIBC_CHECK_ARG(((void *)0) != szDir, -1);
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);
    VLIBC_CHECK_ARG(((void *)0) != *ppList, -1);
    VLIBC_CHECK_ARG(0 <= flags, -1);

    const vlibc::UniqueDir dir(opendir(szDir));
    if (!dir) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    bool wantDirs = flags & VLIBC_FILE_ENUM_DIR;
    bool wantFiles = flags & VLIBC_FILE_ENUM_REG;
    // Neither flag set means both kinds; others, such as sockets, are still left out.
    if (!wantDirs && !wantFiles) {
        wantDirs = wantFiles = true;
    }
    while (struct dirent *e = readdir(dir.get())) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) {
            continue;
        }
        std::string path = std::string(szDir) + "/" + e->d_name;
        struct stat st;
        // stat follows links, so a link counts as what it points to.
        if (stat(path.c_str(), &st) != 0) {
            continue; // dangling links among them
        }
        if (!((wantDirs && S_ISDIR(st.st_mode)) || (wantFiles && S_ISREG(st.st_mode)))) {
            continue;
        }
        if (szPattern && !VLIBCFileLineMatch(e->d_name, szPattern, flags)) {
            continue;
        }
        if (VLIBCSzListPush(ppList, e->d_name) < 0) {
            return -1;
        }
    }
    // The list's own count, not a tally of the names pushed here.
    return (*ppList)->count;
}
