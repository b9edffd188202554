// The account winbind uses, stored through the Samba tool.
#include "vlibc/log.h"
#include "wins_int.h"

using namespace shares::internal;

int VLIBWinsSetWbinfoAuthUser(const char *szDomain, const char *szUser, const char *szPassword)
{
    if (!szDomain || !szUser || !szPassword) {
        VLIBC_LOG("set auth user parameter fail");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // The password travels apart from the words, so it stays off the command line. Any nonzero
    // result fails, which covers both a tool that did not run and one that refused.
    if (WinsNetRun({"setauthuser", "-U", szUser}, szPassword) != 0) {
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    return 0;
}
