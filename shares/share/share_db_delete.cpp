// Removing a share from the database.
#include "share_int.h"

// Deletes by the upper-cased key, so any case of the name reaches the record; a failed delete
// keeps the error code the store set.
int VEXAShareDBDelete(VEXA_SHARE_DB *pShareDb, const char *szName)
{
    VLIBC_CHECK_ARG(((void *)0) != pShareDb, -1);
    VLIBC_CHECK_ARG(((void *)0) != szName, -1);
    char key[VEXA_SHARE_KEY_MAX];
    const int cbKey = shares::internal::ShareKeyMake(szName, key);
    if (cbKey < 0) {
        VLIBC_LOG("VLIBCUnicodeUTF8StrUpper [%s] failed.", szName);
        return -1;
    }
    // The length includes the NUL, which is part of the stored key.
    return VLIBCBdbDelete(pShareDb->pDb, key, static_cast<size_t>(cbKey));
}
