// Progress of a running file-system creation.
#include <cerrno>
#include <cstring>

#include "fs_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// Reads the first line of the device's progress file as "done/total": "120/4096" gives 120 and
// 4096. The outputs are set only once both numbers are parsed, so a failure leaves them untouched.
int VEXAFSMkfsStatusGet(const char *szDevPath, unsigned long long *pullDone, unsigned long long *pullTotal)
{
    VLIBC_CHECK_ARG(((void *)0) != szDevPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != pullDone, -1);
    VLIBC_CHECK_ARG(((void *)0) != pullTotal, -1);

    char path[512];
    if (!storage::internal::ProgressFilePath(szDevPath, "/tmp/mkfs.progress.", path, sizeof(path))) {
        return -1;
    }
    const vlibc::UniqueFile fp(std::fopen(path, "re"));
    if (!fp) {
        // A file that does not exist gets its own error, apart from one that cannot be opened.
        VLIBC_ERR(errno == ENOENT ? VLIBC_ERR_NOT_REGULAR : VLIBC_ERR_OPEN);
        VLIBC_LOG_DEBUG("Failed to open file: %s , errno : %m", path);
        return -1;
    }
    // Zeroed because fgets stores nothing for an empty file, and the message below still prints
    // the line.
    char line[64] = {};
    unsigned long done = 0;
    unsigned long total = 0;
    if (!std::fgets(line, sizeof(line), fp.get()) || std::sscanf(line, "%lu/%lu", &done, &total) != 2) {
        VLIBC_ERR(VEXA_ERR_FS_BAD_PROGRESS);
        VLIBC_LOG("Failed to sscanf '%s' from file: %s , errno : %m", line, path);
        return -1;
    }
    *pullDone = done;
    *pullTotal = total;
    return 0;
}
