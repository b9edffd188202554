// Whether a data volume has room for the packages of the patch.
#include <climits>
#include <cstdio>

#include "status/status_int.h"
#include "updt/analysis.h"
#include "vexa/fs.h"
#include "vexa/volume.h"
#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

// The room asked for: the packages twice, as they are unpacked beside
// their archive.
long long NeedKb(int64_t llKb)
{
    return llKb > LLONG_MAX / 2 ? LLONG_MAX : 2 * llKb;
}

} // namespace

int CheckPackageSize(int64_t llKb)
{
    const long long needKb = NeedKb(llKb);
    vlibc::OwnedList list(VLIBCSzListAlloc(1024));
    FS_PATH_FILTER filter = {"/volume", FS_ACCESS_RW};
    if (!list.get() || VEXAFSPathEnum(&filter, list.ptr()) < 0) {
        VLIBC_LOG("Failed to enumerate file system path, errno=%d \n", VLIBCErrorCodeGet());
        VLIBC_LOG("%s, err=%d", "CheckPackageSize", -1);
        return -1;
    }

    const int listed = list.get()->count;
    int external = 0;
    bool found = false;
    for (int i = 0; i < listed && !found; ++i) {
        const char *szPath = VLIBCSzListGet(list.get(), i);
        VOL_PATH_NUM vol = {};
        if (!szPath || VEXAVolumePathParse(szPath, &vol) != 1 || vol.kind != VOL_PATH_KIND_VOLUME) {
            ++external;
            continue;
        }
        const long long availKb = static_cast<long long>(VEXAGetFSAvailSize(szPath) / 1024);
        found = availKb > needKb;
    }

    // The payload is staged on an internal volume after the boot images
    // are written: without one that has room, refuse now rather than leave
    // the appliance with new boot images and no system to boot.
    int err = 0;
    if (!found) {
        VLIBC_LOG("[%s] Find [%d] internal volume, external volume count= [%d]", "CheckPackageSize", listed, external);
        char szMsg[256];
        std::snprintf(szMsg, sizeof(szMsg),
                      "Insufficient capacity for update. Please make sure the volume has at least %.2f MB available.",
                      static_cast<double>(needKb / 1024 + 1));
        updater::internal::ExtraMsgSet(szMsg);
        err = -1;
    }
    VLIBC_LOG("%s, err=%d", "CheckPackageSize", err);
    return err;
}
