// The names of the stored shares of some types.
#include "share_int.h"

namespace {

int TakeMatching(const VEXA_SHARE *pShare, void *pArg)
{
    return VEXAShareDBEnumTypeMatched(pShare, *static_cast<const int *>(pArg)) == 0 ? VEXA_SHARE_ENUM_TAKE : 1;
}

} // namespace

int VEXAShareEnumByType(VLIBC_SZ_LIST **ppList, int iTypeMask)
{
    VLIBC_CHECK_ARG(0 != iTypeMask && 0 == (iTypeMask & ~VEXA_SHARE_TYPE_ALL), -1);
    const VEXA_SHARE_FILTER filter = {TakeMatching, &iTypeMask};
    return VEXAShareEnum(ppList, &filter);
}
