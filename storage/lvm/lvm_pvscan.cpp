// Letting lvm2 find the physical volumes of the disks again.
#include "lvm_int.h"

int VEXALvmPvscan(void)
{
    const std::vector<std::string> argv = {storage::internal::kLvm, "pvscan"};
    const int status = storage::internal::LvmToolRun(argv);
    if (status != 0) {
        // The raw wait status, as the old message showed it.
        VLIBC_LOG("Failed to '%s', errno=[%d]", storage::internal::LvmCommandText(argv).c_str(),
                  status < 0 ? status : status << 8);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    return 0;
}
