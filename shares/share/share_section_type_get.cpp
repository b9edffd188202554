// Sections of smb.conf that are not shares.
#include "share_int.h"

int VEXAShareSectionTypeGet(const char *szSection)
{
    VLIBC_CHECK_ARG(((void *)0) != szSection, -1);
    return shares::internal::ShareNameInSet(szSection, {"global", "home", "printers"}) ? 1 : 0;
}
