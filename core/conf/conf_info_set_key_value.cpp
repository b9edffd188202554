/*
 * Writes one setting as key="value" to the system settings under an exclusive lock, so that
 * callers taking the same lock do not interleave their writes.
 */
#include "conf_int.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/lock.h"
#include "vlibc/log.h"

namespace {
constexpr int kSettingsLockTimeoutSec = 5;
}

int VLIBCConfInfoSetKeyValue(const char *szKey, const char *szValue)
{
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != szValue, -1);
    if (VLIBCFileLock(VLIBC_LOCK_VEXAINFO | VLIBC_LOCK_EX, kSettingsLockTimeoutSec) < 0) {
        return -1;
    }
    if (VLIBCFileSetKeyValue(vlibc::kSystemSettings, szKey, szValue, "%s=\"%s\"\n") < 0) {
        VLIBCFileUnlock(VLIBC_LOCK_VEXAINFO);
        return -1;
    }
    // A failed unlock gives -1 although the value is already written.
    return VLIBCFileUnlock(VLIBC_LOCK_VEXAINFO) == 0 ? 0 : -1;
}
