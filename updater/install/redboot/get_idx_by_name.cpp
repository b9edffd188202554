// A partition's entry in the flash directory.
#include <strings.h>

#include "redboot_int.h"

using namespace updater::internal;

// Case is ignored and the first match wins. PlanTable uses the index directly on the same array,
// and a -1 here ends its whole plan.
int GetIdxByName(const char *szName, const UPDT_FIS_ENTRY *pEntries, int cEntries)
{
    if (szName == nullptr || pEntries == nullptr) {
        VLIBC_LOG_FN("parameter error");
        return -1;
    }
    for (int i = 0; i < cEntries; ++i) {
        if (strcasecmp(EntryName(pEntries[i]).c_str(), szName) == 0) {
            return i;
        }
    }
    VLIBC_LOG_FN("unknown partition name [%s]", szName);
    return -1;
}
