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
    if (platform::internal::KindOf(st) != platform::internal::Kind::Simulated) {
        return 0;
    }
    platform::internal::Device dev;
    platform::internal::Flash flash;
    if (!platform::internal::DeviceFromPath(szDevPath, dev) || !flash.Load(dev)) {
        return -1;
    }
    return flash.Store() ? 0 : -1;
}
