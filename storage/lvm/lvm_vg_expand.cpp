// Adding a physical volume to a volume group.
#include "lvm_int.h"

// Adds one device to a group with vgextend; any nonzero status, including the -1 of a tool that
// did not run, is logged with its command line and returned as -1.
int VEXALvmVgExpand(const char *szVgPath, const char *szPvDevice)
{
    if (!szVgPath || !szPvDevice) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const std::vector<std::string> argv = {storage::internal::kVgextend, szVgPath, szPvDevice};
    if (storage::internal::LvmToolRun(argv) != 0) {
        VLIBC_LOG("Failed to do '%s'", storage::internal::LvmCommandText(argv).c_str());
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    return 0;
}
