// PHP directives are no longer allowed in the user virtual hosts: they are
// commented out, so the administrator still sees what was set.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>

#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/file.h"
#include "vlibc/owner.h"
#include "web_int.h"

using namespace migration::internal;

int UpdateUserVhostPhpDirectives(void)
{
    // No user site folder: there are no user virtual hosts to convert, on
    // this run or any later one.
    struct stat st;
    if (lstat(kWebUserSites, &st) != 0 && errno == ENOENT) {
        return 0;
    }
    vlibc::OwnedList hosts(VLIBCSzListAlloc(1024));
    if (!hosts || VLIBCFileEnumDir(kWebUserSites, ".conf", hosts.ptr(), VLIBC_FILE_ENUM_REG) < 0) {
        MIGRATION_LOG("List directory %s failed." VLIBC_ERR_SUFFIX, kWebUserSites, VLIBC_ERR_ARGS);
        return -1;
    }
    for (int i = 0; i < hosts->count; ++i) {
        char path[512];
        std::snprintf(path, sizeof(path), "%s/%s", kWebUserSites, VLIBCSzListGet(hosts.get(), i));
        for (const char *directive : {"php_value", "php_flag", "php_admin_value", "php_admin_flag"}) {
            if (VLIBCFileLineComment(path, directive, 0) < 0) {
                MIGRATION_LOG("Failed to comment %s in file %s" VLIBC_ERR_SUFFIX, directive, path, VLIBC_ERR_ARGS);
            }
        }
    }
    return 0;
}
