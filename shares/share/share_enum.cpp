// The names of the stored shares that a filter takes.
#include "share_int.h"
#include "vlibc/bdb.h"

int VEXAShareEnum(VLIBC_SZ_LIST **ppList, const VEXA_SHARE_FILTER *pFilter)
{
    VLIBC_CHECK_ARG(((void *)0) != ppList, -1);
    VLIBC_CHECK_ARG(((void *)0) != *ppList, -1);
    VLIBC_CHECK_ARG(((void *)0) != pFilter, -1);
    VLIBC_CHECK_ARG(((void *)0) != pFilter->pfnFilter, -1);
    const shares::internal::ShareDbReader reader(VLIBC_SRC_FILE, __LINE__);
    if (!reader.Ok()) {
        return -1;
    }
    vlibc::Owned<VEXA_SHARE, VEXAShareFree> share;
    int count = 0;
    for (;;) {
        if (VEXAShareDBCursorGet(reader.Db(), share.ptr()) != 0) {
            // Only the end of the file ends the list: a walk that broke off
            // would report the shares after the break as absent.
            return VLIBCErrorCodeGet() == VLIBC_ERR_BDB_NO_MORE ? count : -1;
        }
        switch (pFilter->pfnFilter(share.get(), pFilter->pArg)) {
        case VEXA_SHARE_ENUM_TAKE:
            if (VLIBCSzListPush(ppList, share.get()->szName) < 0) {
                return -1;
            }
            ++count;
            break;
        case VEXA_SHARE_ENUM_STOP:
            return count;
        case VEXA_SHARE_ENUM_FAIL:
            return -1;
        default:
            break;
        }
    }
}
