// Whether this process is a storage web handler of an HA node.
#include <unistd.h>

#include <cstring>

#include "ha_int.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"

int VEXAHAIsStorageHandler(void)
{
    static const char *const kHandlers[] = {"iscsi.cgi",        "iscsihandler.cgi",   "poolhandler.cgi",
                                            "sparehandler.cgi", "storagehandler.cgi", "volumehandler.cgi"};
    if (VEXAHAIsRunning() != 1) {
        return 0;
    }
    VLIBC_PROC_INFO *pRaw = nullptr;
    if (VLIBCProcGetByPid(static_cast<int>(getpid()), &pRaw) != 0) {
        return 0;
    }
    const vlibc::Owned<VLIBC_PROC_INFO, VLIBCProcInfoFree> info(pRaw);
    for (const char *name : kHandlers) {
        if (std::strcmp(info->name, name) == 0) {
            return 1;
        }
    }
    return 0;
}
