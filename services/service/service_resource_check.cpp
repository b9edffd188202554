// Whether one resource a service needs is there: a mounted volume, a share
// that can be used. A custom resource is a reason to keep the service
// paused, and is never there.
#include <string>

#include "service_int.h"
#include "vexa/fs.h"
#include "vlibc/log.h"

using namespace services::internal;

namespace {

int VolumeIsMounted(const char *szVolume)
{
    const std::string path = szVolume[0] == '/' ? std::string(szVolume) : std::string("/") + szVolume;
    FS_INFO *info = nullptr;
    const int found = FSInfoGet(path.c_str(), &info);
    FSInfoFree(info);
    if (found != 1) {
        VLIBC_ERR(VEXA_ERR_SERVICE_VOLUME_NOT_MOUNTED);
        return 0;
    }
    return 1;
}

int ShareIsAvailable(const char *szShare)
{
    VEXA_SERVICE_SHARE_AVAILABLE_FN available = ServiceShareAvailableGet();
    if (!available) {
        // Nothing installed the share test: no share can be found.
        VLIBC_LOG("no share lookup for share [%s]", szShare);
        return 0;
    }
    return available(szShare) == 1 ? 1 : 0;
}

} // namespace

int VLIBServiceResourceCheck(int type, const char *szName)
{
    VLIBC_CHECK_ARG(((void *)0) != szName, 0);
    switch (type) {
    case VEXA_SERVICE_RESOURCE_VOLUME:
        return VolumeIsMounted(szName);
    case VEXA_SERVICE_RESOURCE_SHARE:
        return ShareIsAvailable(szName);
    case VEXA_SERVICE_RESOURCE_CUSTOM:
        return 0;
    default:
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
}
