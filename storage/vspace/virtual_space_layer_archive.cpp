// The copy of the status file in "/etc/space", which outlives "/tmp".
#include "vlibc/proc.h"
#include "vspace_int.h"

int VEXAVirtualSpaceLayerArchive(void)
{
    // Only the system's own status file is copied, never what a link at
    // its name points to.
    if (storage::internal::VspaceFileTrust(kVspaceLayerStatusPath) != storage::internal::VspaceTrust::Trusted) {
        VLIBC_LOG("%s is no file of the system's, not archived", kVspaceLayerStatusPath);
        VLIBC_ERR(VLIBC_ERR_NOT_REGULAR);
        return -1;
    }
    // The step runs /bin/cp -f itself; a copy that cp reports as failed is a
    // failure, not only one it could not run.
    if (VLIBCExec("/bin/cp", "-f", kVspaceLayerStatusPath, kVspaceLayerConfPath, nullptr) != 0) {
        VLIBC_LOG("Failed to copy %s to %s", kVspaceLayerStatusPath, kVspaceLayerConfPath);
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    return 0;
}
