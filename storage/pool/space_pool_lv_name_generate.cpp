// The LV name of a new volume or LUN of a pool: a volume's from its number,
// a LUN's from the store, the caller's preset or the first free "iscsi_<n>".
#include <cstring>
#include <set>
#include <string>

#include "pool_int.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

// Chooses the LV name for a reference and copies it into the caller's buffer. Volumes and "lv" are
// answered from the reference alone; anything else needs the pool path and gets the name in the
// pool's meta store, then the preset, then the lowest unused "iscsi_" number in the VG. Nothing is
// recorded here, so the same free number comes back until an LV bears it.
int NameSet(char *szBuf, int cbBuf, const char *szName)
{
    if (!vlibc::FormatInto(szBuf, cbBuf, "%s", szName)) {
        szBuf[0] = '\0';
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}

} // namespace

int VEXASpacePoolLvNameGenerate(const POOL_LV_NAME_REQUEST *pRequest, char *szBuf, int cbBuf)
{
    if (!pRequest || !pRequest->szReference || !szBuf || cbBuf <= 0) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const char *ref = pRequest->szReference;
    if (std::strncmp(ref, "/volume", 7) == 0) {
        // The 7 skipped characters are "/volume": "/volume12" becomes "volume_12".
        const std::string name = std::string("volume_") + (ref + 7);
        return NameSet(szBuf, cbBuf, name.c_str());
    }
    if (std::strcmp(ref, "lv") == 0) {
        return NameSet(szBuf, cbBuf, "lv");
    }
    if (!pRequest->szPoolPath) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // A LUN the pool already knows keeps its LV.
    char known[POOL_META_FIELD_SIZE] = "";
    // The store keeps the LV name as key and the reference as value, so this lookup goes by value
    // and yields the key.
    const POOL_META_QUERY byValue{.szKey = nullptr, .szValue = ref};
    if (VEXASpacePoolMetaGet(pRequest->szPoolPath, &byValue, known, sizeof(known)) == 1) {
        return NameSet(szBuf, cbBuf, known);
    }
    if (pRequest->szPresetName && pRequest->szPresetName[0] != '\0') {
        return NameSet(szBuf, cbBuf, pRequest->szPresetName);
    }
    SPACE_INFO *pPool = nullptr;
    if (VEXASpaceInfoGet(pRequest->szPoolPath, &pPool) != 1) {
        VLIBC_LOG("Failed to get space info: space path='%s'", pRequest->szPoolPath);
        return -1;
    }
    // Owns the space info from here on, so that every return below frees it; the LV list read next
    // belongs to it.
    const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> pool(pPool);
    if (!pPool->pVgInfo) {
        VLIBC_LOG("No vg info: is it VG? '%s'", pRequest->szPoolPath);
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return -1;
    }
    std::set<std::string> borne;
    for (const LVM_LV_INFO *pLv = pPool->pVgInfo->pLvList; pLv; pLv = pLv->pNext) {
        borne.insert(pLv->name);
    }
    // Gaps are filled first: with iscsi_0 and iscsi_2 in use the answer is iscsi_1. After
    // iscsi_999 the search gives up.
    for (int n = 0; n <= 999; ++n) {
        const std::string name = "iscsi_" + std::to_string(n);
        if (borne.count(name) == 0) {
            return NameSet(szBuf, cbBuf, name.c_str());
        }
    }
    VLIBC_LOG("failed to get new lv name for %s", ref);
    VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
    return -1;
}
