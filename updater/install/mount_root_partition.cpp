// The installed root of an appliance whose system lives on the disk's
// system partition, mounted on "/tmpRoot".
#include "install_int.h"
#include "updt/analysis.h"
#include "updt/status.h"
#include "vexa/disk.h"
#include "vlibc/log.h"

namespace updater::internal {

int MountRootPartition()
{
    char szDevPath[32];
    if (VEXADiskSysDevicePathGet(szDevPath, sizeof(szDevPath)) != 0 || UPDTMountRootPartition(szDevPath) != 0) {
        VLIBC_LOG("fail to mount root partition at %s", SZ_UPDT_TMP_ROOT);
        return -1;
    }
    return 0;
}

} // namespace updater::internal
