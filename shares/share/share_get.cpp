// The locked read of one share.
#include "share_int.h"

// The record is unpacked into memory of its own, so it stays valid after the reader closes and
// unlocks.
int VEXAShareGet(const char *szName, VEXA_SHARE **ppShare)
{
    VLIBC_CHECK_ARG(((void *)0) != szName, -1);
    VLIBC_CHECK_ARG(NULL != ppShare, -1);
    const shares::internal::ShareDbReader reader(VLIBC_SRC_FILE, __LINE__);
    if (!reader.Ok()) {
        return -1;
    }
    return VEXAShareDBGet(reader.Db(), szName, ppShare);
}
