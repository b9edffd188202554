// Whether a cache is older than the time it must match.
#include <cstring>

#include "bdb_int.h"
#include "vlibc/log.h"

int VLIBCBdbIsNeedToRebuild(VLIBC_BDB *pDb, time_t tTime)
{
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    void *stored = nullptr;
    if (VLIBCBdbConfSyncTimeGet(pDb, &stored) != 0) {
        return -1;
    }
    unsigned char expected[kBdbTimeLen];
    VLIBCBdbTimeBytes(tTime, expected);
    const bool same = std::memcmp(stored, expected, kBdbTimeLen) == 0;
    VLIBCBdbDataFree(stored);
    return same ? 0 : 1;
}
