// The Kerberos configuration for one login attempt.
#include "join_int.h"
#include "vlibc/log.h"

using namespace shares::internal;

// Writes the Kerberos configuration and returns 1 on success, not 0; an empty realm or invalid
// names are refused before the file is touched, as they become part of its text.
int VLIBWinsCreateKrb5Conf(VEXA_WIN_JOIN *pJoin, int blExplicitList, int blKdcLookup)
{
    VLIBC_CHECK_ARG(((void *)0) != pJoin, -1);
    if (!pJoin->szFQDN[0] || !JoinNamesAreValid(*pJoin)) {
        VLIBC_ERR(VEXA_ERR_WINS_BAD_NAME);
        return -1;
    }
    if (WinsFileWrite(kKrb5ConfPath, Krb5ConfText(*pJoin, blExplicitList != 0, blKdcLookup == 1)) != 0) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    return 1;
}
