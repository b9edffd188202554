// The applications a backup task saves, under the names the new backup
// service knows them by.
#include <cstring>

#include "backup_int.h"
#include "vexa/migration_backup.h"

using namespace migration::internal;

int BackupAppsToJson(const char *szList, char **pszOut, int *pcbOut)
{
    return ListToJsonArray(
        szList, ",",
        [](const char *szItem, std::string &token) {
            const char *name = std::strcmp(szItem, "imagecellar") == 0 ? "photo"
                               : std::strcmp(szItem, "blog") == 0      ? "photo_blog"
                                                                       : szItem;
            return JsonStringToken(name, token) ? 1 : -1;
        },
        pszOut, pcbOut);
}
