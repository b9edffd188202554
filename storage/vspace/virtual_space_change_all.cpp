// Following a space whose reference path or array UUID changed: its
// layers are told, and its entry moves with it.
#include <cstdio>
#include <cstring>

#include "vspace_int.h"

// Hands the change to the layers first, then rewrites the stored entry and the records in memory,
// so each Change slot receives the old UUID beside the new one while the space record still holds
// its old reference. The entry hash is written under the new UUID when that changed, otherwise
// back under the old one. Checks and lookups that fail return -1 before anything is changed; after
// them the result is 0, whatever the layers and writers report.
int VEXAVirtualSpaceChangeAll(const VSPACE_CHANGE_INPUT *pInput)
{
    using namespace storage::internal;
    if (!pInput || !pInput->pSpace || pInput->mask == 0) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    SPACE_INFO *pSpace = pInput->pSpace;
    const bool newReference = (pInput->mask & VSPACE_CHANGE_REFERENCE) != 0;
    const bool newUuid = (pInput->mask & VSPACE_CHANGE_UUID) != 0;
    // An empty new reference passes, but an empty new UUID does not: the UUID becomes the key of
    // the status line, and the line delete refuses an empty key.
    if ((newReference && !pInput->szNewReference) || (newUuid && (!pInput->szNewUuid || !*pInput->szNewUuid))) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // Only an answer of exactly 1 lets the change go on; 0 and negative answers both refuse it.
    if (VEXAVirtualSpaceCanDo(pSpace, VSPACE_ACTION_CHANGE_ALL, VSPACE_KIND_ALL, nullptr) != 1) {
        return -1;
    }
    VspaceCommon common;
    if (VspaceCommonGet(pSpace, &common) != 0) {
        return -1;
    }
    const vlibc::UniqueMalloc<char> &oldUuid = common.uuid;
    vlibc::OwnedHash &hash = common.hash;
    int mask = 0;
    if (VEXAVirtualSpaceLayerNumGet(pSpace, &mask) != 0) {
        VLIBC_ERR(VEXA_ERR_VSPACE_STEP);
        return -1;
    }
    VEXAVirtualSpaceLayerChange(pSpace, pInput->mask, pInput->szNewReference, oldUuid.get(), pInput->szNewUuid, mask);
    if (newReference) {
        VLIBCSzHashSetValue(hash.ptr(), kVspaceReferenceKey, pInput->szNewReference);
    }
    // Write failures are logged by the writers and leave the result alone.
    if (newUuid) {
        VEXAVirtualSpaceLayerSet(pInput->szNewUuid, hash.get());
        // The same UUID again would take the line just written away.
        if (std::strcmp(oldUuid.get(), pInput->szNewUuid) != 0) {
            VEXAVirtualSpaceLayerDelete(oldUuid.get(), 1);
        }
        // The RAID record in memory holds its own copy of the UUID, cut to its field size here. A
        // space without RAID information still succeeds, with a log line only.
        if (pSpace->pRaidList && pSpace->pRaidList->pInfo) {
            RAID_INFO *pInfo = pSpace->pRaidList->pInfo;
            std::snprintf(pInfo->uuid, sizeof(pInfo->uuid), "%s", pInput->szNewUuid);
        } else {
            VLIBC_LOG("Not found RAID. Failed to change RAID UUID [%s] of space [%s]", pInput->szNewUuid, pSpace->path);
        }
    } else {
        VEXAVirtualSpaceLayerSet(oldUuid.get(), hash.get());
    }
    if (newReference) {
        std::snprintf(pSpace->reference, sizeof(pSpace->reference), "%s", pInput->szNewReference);
    }
    return 0;
}
