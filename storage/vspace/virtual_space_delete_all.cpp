// Deleting every layer of a space, top first, and its entry.
#include <string>
#include <vector>

#include "vspace_int.h"

int VEXAVirtualSpaceDeleteAll(SPACE_INFO *pSpace, char *szOut, int cbOut)
{
    using namespace storage::internal;
    VspaceCommon common;
    if (VspaceCommonGet(pSpace, &common) != 0) {
        return -1;
    }
    const vlibc::UniqueMalloc<char> &uuid = common.uuid;
    vlibc::OwnedHash &hash = common.hash;
    std::vector<const VSPACE_IMPL *> rows;
    for (const VSPACE_IMPL *pRow = VspaceImplTable(); pRow->kind != 0; ++pRow) {
        rows.push_back(pRow);
    }
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const VSPACE_IMPL *pRow = *it;
        const char *recorded = VspaceRecorded(hash.get(), pRow->szName);
        if (!recorded) {
            continue;
        }
        const std::string layer(recorded);
        char under[128] = "";
        if (VEXAVirtualSpaceLayerUnderGet(pRow->kind, hash.get(), under, sizeof(under)) != 0) {
            VLIBC_LOG("Fail to get under dev path");
        }
        const VSPACE_DELETE_INPUT input{.szLayerDev = layer.c_str(), .pSpace = pSpace, .szDevUnder = under};
        if (!pRow->pfnDelete || pRow->pfnDelete(&input) < 0) {
            VLIBC_LOG("Failed to delete [%s]", pRow->szName);
            return -1;
        }
        VLIBCSzHashRemoveKey(hash.get(), pRow->szName);
    }
    const char *lineKey = uuid.get()[0] != '\0' ? uuid.get() : VLIBCSzHashGetValue(hash.get(), kVspaceUuidKey);
    // A space without a UUID whose device has no line has nothing to
    // remove; the line delete refuses the empty key, which names no line.
    if (lineKey && *lineKey && VEXAVirtualSpaceLayerDelete(lineKey, 1) != 0) {
        VLIBC_ERR(VEXA_ERR_VSPACE_STEP);
        return -1;
    }
    VspaceOut(szOut, cbOut, VLIBCSzHashGetValue(hash.get(), kVspaceSpaceKey));
    return 0;
}
