// The database's own sync time.
#include "bdb_int.h"
#include "vlibc/log.h"

using namespace core::internal;

// Encodes the time in kTimeLen bytes and stores it under the fixed key that
// VLIBCBdbConfSyncTimeGet reads back.
int VLIBCBdbConfSyncTimeSet(VLIBC_BDB *pDb, time_t tTime)
{
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    unsigned char value[kTimeLen];
    TimeBytes(tTime, value);
    return VLIBCBdbSet(pDb, kConfSyncTimeKey, kConfSyncTimeKeyLen, value, sizeof(value));
}
