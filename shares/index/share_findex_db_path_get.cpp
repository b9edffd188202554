// The paths of a share's index database and queue.
#include <cstring>

#include "index_int.h"
#include "vlibc/owner.h"

namespace {

using OwnedShare = vlibc::Owned<VEXA_SHARE, VEXAShareFree>;

// Looks the share up by name and builds the stream's path from its folder. Returns the path's
// length without the NUL, or -1 when the share or the path cannot be had.
int StorePathOfShare(const char *szName, const char *szStream, char *szBuf, int cbBuf)
{
    VEXA_SHARE *raw = nullptr;
    const int rc = VEXAShareGet(szName, &raw);
    // Ownership is taken before the result is tested, so that whatever the lookup handed back is
    // released on each return below.
    const OwnedShare share(raw);
    if (rc != 0 || !share) {
        return -1;
    }
    if (!shares::internal::FindexStorePath(share->szPath, szStream, szBuf, cbBuf)) {
        return -1;
    }
    return static_cast<int>(std::strlen(szBuf));
}

} // namespace

int VEXAShareFindexDBPathGet(const char *szName, char *szOutDBPath, int cbOutLen)
{
    VLIBC_CHECK_ARG(((void *)0) != szName, -1);
    VLIBC_CHECK_ARG(((void *)0) != szOutDBPath, -1);
    // The size must be positive because the length returned is measured with strlen on this
    // buffer.
    VLIBC_CHECK_ARG(cbOutLen > 0, -1);
    return StorePathOfShare(szName, shares::internal::kFindexDbStream, szOutDBPath, cbOutLen);
}

int VEXAShareFindexQueuePathGet(const char *szName, char *szOutQuenePath, int cbOutLen)
{
    VLIBC_CHECK_ARG(((void *)0) != szName, -1);
    VLIBC_CHECK_ARG(((void *)0) != szOutQuenePath, -1);
    VLIBC_CHECK_ARG(cbOutLen > 0, -1);
    return StorePathOfShare(szName, shares::internal::kFindexQueueStream, szOutQuenePath, cbOutLen);
}
