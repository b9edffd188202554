// Putting the msys flash back from the dumps, in its old partition table
// when the update had changed it.
#include <unistd.h>

#include "redboot_int.h"

using namespace updater::internal;

int UPDTMSysRollBack(UPDT_FIS_ENTRY *pEntries, int cEntries, int blRepartition)
{
    if (cEntries <= 0 || cEntries > UPDT_MSYS_PARTS || pEntries == nullptr) {
        VLIBC_LOG_FN("parameter error ");
        return -1;
    }
    if (blRepartition) {
        uint32_t blocks[UPDT_MSYS_PARTS] = {};
        for (int i = 0; i < cEntries; ++i) {
            blocks[i] = pEntries[i].ulSize / UPDT_MSYS_ERASE_BLOCK;
        }
        if (UPDTMSysFormat(blocks) != 0) {
            return -1;
        }
    }
    for (int i = 0; i < cEntries; ++i) {
        const std::string dump = DumpPath(EntryName(pEntries[i]));
        if (access(dump.c_str(), F_OK) != 0) {
            continue;
        }
        if (!MSysWrite(__func__, dump, i)) {
            return -1;
        }
    }
    return 0;
}
