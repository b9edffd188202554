// Whether this process is a storage web handler of an HA node.
#include <unistd.h>

#include <string_view>

#include "ha_int.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"

namespace {

// What the process table keeps of a name (the kernel's 16-byte task name
// with its NUL): a longer handler's name is compared as the table can
// answer it.
constexpr std::size_t kProcNameChars = 15;

} // namespace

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
        if (std::string_view(name).substr(0, kProcNameChars) == info->name) {
            return 1;
        }
    }
    return 0;
}
