// Making a physical volume on a device.
#include "lvm_int.h"

// Labels a device as a physical volume, with LVM_PV_METADATA_KIB setting the metadata area.
// Because -ff and -y override the tool's refusal and its questions even for a device that belongs
// to a group, the caller must be sure of the device.
int VEXALvmPvCreate(const char *szDevice)
{
    if (!szDevice) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const std::vector<std::string> argv = {storage::internal::kPvcreate,
                                           "-ff",
                                           "-y",
                                           "--metadatasize",
                                           std::to_string(LVM_PV_METADATA_KIB) + "K",
                                           szDevice};
    if (storage::internal::LvmToolRun(argv) != 0) {
        VLIBC_LOG("Failed to '%s'", storage::internal::LvmCommandText(argv).c_str());
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    return 0;
}
