// Whether a cache is older than the time it must match.
#include <cstring>

#include "bdb_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace core::internal;

int VLIBCBdbIsNeedToRebuild(VLIBC_BDB *pDb, time_t tTime)
{
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    vlibc::Owned<void, VLIBCBdbDataFree> stored;
    if (VLIBCBdbConfSyncTimeGet(pDb, stored.ptr()) != 0) {
        return -1;
    }
    unsigned char expected[kTimeLen];
    TimeBytes(tTime, expected);
    return std::memcmp(stored.get(), expected, kTimeLen) == 0 ? 0 : 1;
}
