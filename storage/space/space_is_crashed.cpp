// Whether a space can be used: not when it is missing, crashed, on a VG that
// is not normal, or still being created.
#include "space_int.h"

int VEXASpaceIsCrashed(const SPACE_INFO *pSpace)
{
    if (!pSpace) {
        return 1;
    }
    constexpr int kUnusable = SPACE_STATUS_CRASHED | SPACE_STATUS_VG_ABNORMAL | SPACE_STATUS_CREATING;
    return (pSpace->statusFlags & kUnusable) != 0 ? 1 : 0;
}
