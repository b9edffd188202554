// The trusted-domain switch of the system settings.
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/lock.h"
#include "vlibc/log.h"
#include "wins_int.h"

using namespace shares::internal;

int VLIBWinsIsEnableTrustDomain(void)
{
    return 1;
}

int VLIBWinsEnableTrustDomainSet(int on)
{
    if (!WinsTrustDomainSupported(VLIBC_SRC_FILE, __LINE__)) {
        return -1;
    }
    // The exclusive lock covers the rewrite of the shared settings file; without it nothing has
    // been changed yet, so returning here needs no unlock.
    if (VLIBCFileLock(VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_EX, 5) != 0) {
        return -1;
    }
    // The result is kept until after the unlock, so the lock is released on failure too.
    const int rc = VLIBCFileSetKeyValue(vlibc::kSystemSettings, "enabletrustdomain", on ? "yes" : "no", "%s=\"%s\"\n");
    VLIBCFileUnlock(VLIBC_LOCK_VEXAINFO);
    return rc == 1 ? 0 : -1;
}
