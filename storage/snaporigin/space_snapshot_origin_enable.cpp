// Switching the snapshot-origin layer on or off for every volume at once,
// and recording the switch in the settings.
#include "snaporigin_int.h"
#include "vlibc/conf.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

// Enabling stores the setting first and then asks for a layer on each enumerated volume, counting
// successes and failures; if the outcome is judged a failure, the setting goes back to "no".
// Disabling walks the same kind of list and asks for each layer to be deleted.
constexpr const char *kEnableKey = "enable_snapshot_origin";

} // namespace

int VEXASpaceSnapshotOriginEnable(void)
{
    bool ok = VLIBCConfInfoSetKeyValue(kEnableKey, "yes") == 0;
    if (!ok) {
        VLIBC_LOG("failed to set key value [%s] to yes", kEnableKey);
    }
    int made = 0;
    int failed = 0;
    if (ok) {
        SPACE_INFO *pList = nullptr;
        if (VEXASpaceInfoEnumByType(SPACE_TYPE_VOLUME, &pList) < 0) {
            VLIBC_LOG("Space enumeration fail\n");
            ok = false;
        }
        const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> volumes(pList);
        for (SPACE_INFO *p = pList; p; p = p->pNext) {
            if (VEXASpaceSnapshotOriginLayerCreate(p) == 0) {
                ++made;
            } else {
                ++failed;
            }
        }
    }
    // One layer is enough: 3 made and 1 failed returns 0, and so does a system without volumes (0
    // and 0), but 0 made and 2 failed does not.
    if (ok && (made > 0 || failed == 0)) {
        return 0;
    }
    VLIBCConfInfoSetKeyValue(kEnableKey, "no");
    return -1;
}

int VEXASpaceSnapshotOriginDisable(void)
{
    SPACE_INFO *pList = nullptr;
    if (VEXASpaceInfoEnumByType(SPACE_TYPE_VOLUME, &pList) < 0) {
        VLIBC_LOG("Space enumeration fail\n");
        // No owner holds the list yet, so it is freed by hand here.
        VEXASpaceInfoListFree(pList);
        return -1;
    }
    const vlibc::Owned<SPACE_INFO, VEXASpaceInfoListFree> volumes(pList);
    for (SPACE_INFO *p = pList; p; p = p->pNext) {
        VEXASpaceSnapshotOriginLayerDelete(p);
    }
    return 0;
}
