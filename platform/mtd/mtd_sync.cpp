// Folds writes made around the layer into the flash model now, so that a
// test sees the verdict (unerased or locked bytes) without another call.
#include <sys/stat.h>

#include <cerrno>

#include "mtd_int.h"
#include "platform/mtd.h"

int VPLATMtdSync(const char *szDevPath)
{
    if (szDevPath == nullptr) {
        errno = EFAULT;
        return -1;
    }
    struct stat st;
    if (stat(szDevPath, &st) < 0) {
        return -1;
    }
    if (vplat_mtd::KindOf(st) != vplat_mtd::Kind::Simulated) {
        return 0;
    }
    vplat_mtd::Device dev;
    vplat_mtd::Flash flash;
    if (!vplat_mtd::DeviceFromPath(szDevPath, dev) || !flash.Load(dev)) {
        return -1;
    }
    return flash.Store() ? 0 : -1;
}
