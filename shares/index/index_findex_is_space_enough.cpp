// Whether a share's volume has room for an index.
#include <sys/statfs.h>

#include <cstdint>

#include "index_int.h"

namespace {

// An index is begun only with at least 10 MiB available.
constexpr uint64_t kIndexRoomMin = 0x9FFFFF;

} // namespace

int VEXAIndexFindexIsSpaceEnough(const char *szSharePath)
{
    if (!szSharePath) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    char db[shares::internal::kFindexPathMax];
    if (!shares::internal::FindexStorePath(szSharePath, shares::internal::kFindexDbStream, db, sizeof(db))) {
        return -1;
    }
    char volume[shares::internal::kFindexPathMax];
    if (VEXAShareNamePathGet(db, volume, sizeof(volume)) != 0) {
        VLIBC_ERR(VEXA_ERR_SHARE_VOLUME_MISSING);
        return -1;
    }
    struct statfs st;
    if (statfs(volume, &st) != 0) {
        VLIBC_LOG("statfs(%s) fail %m", volume);
        return -1;
    }
    const uint64_t avail = static_cast<uint64_t>(st.f_bavail) * static_cast<uint64_t>(st.f_bsize);
    return avail > kIndexRoomMin ? 1 : 0;
}
