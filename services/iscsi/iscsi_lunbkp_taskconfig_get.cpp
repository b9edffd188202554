// One task of the LUN backup task file.
#include "iscsi_int.h"
#include "vexa/iscsi.h"
#include "vlibc/file.h"
#include "vlibc/lock.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace {

constexpr int kHashBytes = 2048;

} // namespace

int VLIBIscsiLunbkpTaskconfigGet(const char *szTask, VEXA_LUNBKP_TASK *pTask)
{
    using namespace services::internal;
    if (!szTask || !pTask) {
        VLIBC_LOG("bad parameter");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (VLIBCFileIsRegFile(kIscsiLunbkpTaskFile) != 1) {
        return 0;
    }
    vlibc::OwnedHash section(VLIBCSzHashAlloc(kHashBytes));
    if (!section) {
        VLIBC_LOG("out of memory");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    // The LUN backup service rewrites the file while it runs a task.
    if (VLIBCFileLock(VLIBC_LOCK_LUNBKPTASK | VLIBC_LOCK_EX, kIscsiLunbkpLockTimeoutSec) != 0) {
        VLIBC_LOG("lock %s fail", kIscsiLunbkpTaskFile);
        return -1;
    }
    const int count = VLIBCFileGetSection(kIscsiLunbkpTaskFile, szTask, section.ptr());
    VLIBCFileUnlock(VLIBC_LOCK_LUNBKPTASK);
    if (count < 0) {
        // The task's name only: its keys hold the backup server's password.
        VLIBC_LOG("Failed to get section '%s' of %s, errno=0X%X", szTask, kIscsiLunbkpTaskFile,
                  static_cast<unsigned>(VLIBCErrorCodeGet()));
        return -1;
    }
    if (count > 0) {
        IscsiLunbkpTaskFill(section.get(), pTask);
    }
    return count;
}
