// What a pool's LV stands for, from its name.
#include <cstring>
#include <string_view>

#include "pool_int.h"
#include "vexa/pool.h"
#include "vlibc/format.h"
#include "vlibc/log.h"

namespace {

// Turns an LV name into the reference it stands for and the kind of space. The name "lv" takes
// both from the caller's block, a volume's reference is rebuilt from its name, and an "iscsi_"
// name is looked up as a key in the pool's meta store. The kind is set only after the text step
// has passed, so a failed call leaves *piKind alone.
bool Into(char *szBuf, int cbBuf, const char *szPrefix, const char *szText)
{
    if (!vlibc::FormatInto(szBuf, cbBuf, "%s%s", szPrefix, szText)) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return false;
    }
    return true;
}

} // namespace

int VEXASpacePoolLvNameParse(const POOL_LV_NAME_QUERY *pQuery, char *szBuf, int cbBuf, int *piKind)
{
    using namespace storage::internal;
    VLIBC_CHECK_ARG(((void *)0) != pQuery, -1);
    VLIBC_CHECK_ARG(((void *)0) != pQuery->szLvName, -1);
    VLIBC_CHECK_ARG(((void *)0) != szBuf, -1);
    VLIBC_CHECK_ARG(0 < cbBuf, -1);
    VLIBC_CHECK_ARG(((void *)0) != piKind, -1);

    const std::string_view name(pQuery->szLvName);
    if (name == "lv") {
        // The LV of a space that fills its VG: the block tells what it is.
        if (!pQuery->pBlock) {
            VLIBC_LOG("bad parameters");
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            return -1;
        }
        if (!Into(szBuf, cbBuf, "", pQuery->pBlock->reference)) {
            return -1;
        }
        *piKind = pQuery->pBlock->spaceType;
        return 0;
    }
    if (name.starts_with("volume_")) {
        // Skipping 7 characters drops "volume_", so "volume_3" becomes "/volume3".
        if (!Into(szBuf, cbBuf, "/volume", pQuery->szLvName + 7)) {
            return -1;
        }
        *piKind = SPACE_TYPE_VOLUME;
        return 0;
    }
    if (name.starts_with("iscsi_")) {
        // Only this branch opens the store, so the VG path may be null for the other names.
        VLIBC_CHECK_ARG(((void *)0) != pQuery->szVgPath, -1);
        const POOL_META_QUERY query = {pQuery->szLvName, nullptr};
        if (VEXASpacePoolMetaGet(pQuery->szVgPath, &query, szBuf, cbBuf) < 0) {
            VLIBC_LOG("failed to get pool meta from '%s', key: '%s'", pQuery->szVgPath, pQuery->szLvName);
            return -1;
        }
        *piKind = SPACE_TYPE_LUN;
        return 0;
    }
    // This LV holds the meta store itself and is neither a volume nor a LUN. The call succeeds
    // without touching szBuf or *piKind, so a caller that must notice this case has to preset
    // them.
    if (name == "vexa_vg_reserved_area") {
        return 0;
    }
    VLIBC_LOG("Unknown lv name '%s'", pQuery->szLvName);
    VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
    return -1;
}
