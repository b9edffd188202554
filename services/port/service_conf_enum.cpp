// Every port definition file of the system folder and then of the local
// folder, each folder in name order.
#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "port_int.h"
#include "vlibc/log.h"

namespace services::internal {

// Returns the number of files read, or -1 when the folder cannot be listed. Files are read in name
// order, but VLIBServiceConfGet links at the head, so reading a and then b leaves b before a in
// the list.
int ServiceConfEnumDir(const char *szDir, VEXA_SERVICE_CONF **ppList)
{
    struct dirent **entries = nullptr;
    const int n = scandir(szDir, &entries, nullptr, alphasort);
    if (n < 0) {
        // A package that never installed local definitions leaves no folder.
        if (errno == ENOENT) {
            return 0;
        }
        VLIBC_ERR(VEXA_ERR_PORT_DIR_LIST);
        VLIBC_LOG("Failed to list %s, errno=%d/%m", szDir, errno);
        return -1;
    }
    int read = 0;
    for (int i = 0; i < n; ++i) {
        const char *name = entries[i]->d_name;
        char path[kPathBytes];
        if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) {
            // snprintf returns the length the full text needs, so a result equal to the buffer
            // size already means the path was cut. Such a file is skipped, as is one that
            // VLIBServiceConfGet refuses.
            if (snprintf(path, sizeof(path), "%s/%s", szDir, name) >= static_cast<int>(sizeof(path))) {
                VLIBC_LOG("Path too long: %s/%s", szDir, name);
            } else if (VLIBServiceConfGet(path, ppList) == 0) {
                ++read;
            }
        }
        // scandir allocates each entry and the array separately. name points into the entry, so
        // this comes after its last use.
        free(entries[i]);
    }
    free(entries);
    return read;
}

} // namespace services::internal

using namespace services::internal;

extern "C" int VLIBServiceConfEnum(VEXA_SERVICE_CONF **ppList, int flags)
{
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);
    VLIBC_CHECK_ARG((flags & (VEXA_SERVICE_CONF_DIR_SYSTEM | VEXA_SERVICE_CONF_DIR_LOCAL)) != 0, -1);

    int total = 0;
    for (const auto &[flag, dir] : {std::pair{VEXA_SERVICE_CONF_DIR_SYSTEM, kServiceConfSystemDir},
                                    std::pair{VEXA_SERVICE_CONF_DIR_LOCAL, kServiceConfLocalDir}}) {
        if (flags & flag) {
            const int read = ServiceConfEnumDir(dir, ppList);
            // A folder that could not be listed gives -1, which must not lower the total; the
            // other folder still counts. A result of 0 can therefore also mean a failed listing.
            if (read > 0) {
                total += read;
            }
        }
    }
    return total;
}
