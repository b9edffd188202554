// Whether one array of a service file holds a name.
#include "servicecfg_int.h"
#include "vlibc/log.h"

// Reads the file anew into a temporary list and searches that, giving 1, 0 or -1. An absent array
// gives an empty list, hence 0 and not an error.
int VLIBServicecfgConfigInfoFind(const char *szService, const char *szName, int type)
{
    VLIBC_CHECK_ARG(((void *)0) != szService, -1);
    VLIBC_CHECK_ARG(((void *)0) != szName, -1);
    vlibc::OwnedList names(VLIBCSzListAlloc(VLIBC_SZ_LIST_MIN_BYTES));
    if (!names) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (VLIBServicecfgConfigInfoGet(szService, type, names.ptr()) != 0) {
        return -1;
    }
    return VLIBCSzListFind(names.get(), szName) >= 0 ? 1 : 0;
}
