// The folders a backup task saves: the old files list them with ":"
// between them and write a colon inside a folder's name as ";,".
#include <cstring>
#include <vector>

#include "backup_int.h"
#include "step/step_int.h"
#include "vexa/migration_backup.h"
#include "vlibc/str.h"

using namespace migration::internal;

int BackupFoldersToJson(const char *szList, char **pszOut, int *pcbOut)
{
    return ListToJsonArray(
        szList, ":",
        [](const char *szItem, std::string &token) {
            std::vector<char> folder(std::strlen(szItem) + 1);
            if (VLIBCStrDecodeColon(szItem, folder.data(), static_cast<int>(folder.size())) < 0) {
                MIGRATION_LOG("VLIBCStrDecodeColon failed. [%s]", szItem);
                return 0;
            }
            return JsonStringToken(folder.data(), token) ? 1 : -1;
        },
        pszOut, pcbOut);
}
