// Loading again, bottom first, every layer above one kind, each on the
// device now under it.
#include <string>

#include "vspace_int.h"

// Walks the table upward and passes each load the device that the load before it produced,
// starting from szDevice. A failed load stops the walk, and the layers loaded until then stay
// loaded.
int VEXAVirtualSpaceLayerReloadAbove(int kind, const char *szDevice, const char *szUuid, SPACE_INFO *pSpace,
                                     const VLIBC_SZ_HASH *pHash, char *szOut, int cbOut)
{
    using namespace storage::internal;
    if (!szDevice || !pSpace || !pHash) {
        VLIBC_LOG("Bad Parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    (void)szUuid;
    std::string current(szDevice);
    bool passed = false;
    for (const VSPACE_IMPL *pRow = VspaceImplTable(); pRow->kind != 0; ++pRow) {
        // Read before passed is updated, so the kind's own row is not loaded again. A kind that is
        // not in the table loads nothing.
        const bool above = passed;
        passed = passed || pRow->kind == kind;
        if (!above || !VspaceRecorded(pHash, pRow->szName)) {
            continue;
        }
        const VspaceConfig config(pRow, pSpace);
        // A config that is not found is only logged; the load still runs, with a null pConfig.
        if (config.Object() && !config.Found()) {
            VLIBC_LOG("Failed to find config of [%s] on space [%s]", pRow->szName, pSpace->path);
        }
        char device[128] = "";
        const VSPACE_CREATE_INPUT input{.szDevUnder = current.c_str(), .pSpace = pSpace, .pConfig = config.Found()};
        if (!pRow->pfnLoad || pRow->pfnLoad(&input, device) < 0) {
            VLIBC_LOG("Failed to load [%s] on [%s]", pRow->szName, current.c_str());
            // The caller learns the device that is on top now.
            if (cbOut >= 0) {
                VspaceOut(szOut, cbOut, current.c_str());
            }
            return -1;
        }
        // Ends the text within the buffer before it becomes the next layer's lower device.
        device[sizeof(device) - 1] = '\0';
        current = device;
    }
    if (cbOut >= 0) {
        VspaceOut(szOut, cbOut, current.c_str());
    }
    return 0;
}
