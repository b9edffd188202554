// The database's own sync time.
#include "bdb_int.h"
#include "vlibc/log.h"

int VLIBCBdbConfSyncTimeSet(VLIBC_BDB *pDb, time_t tTime)
{
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    unsigned char value[kBdbTimeLen];
    VLIBCBdbTimeBytes(tTime, value);
    return VLIBCBdbSet(pDb, kBdbConfSyncTimeKey, kBdbConfSyncTimeKeyLen, value, sizeof(value));
}
