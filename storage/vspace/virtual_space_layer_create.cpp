// Putting one layer on the device under it and recording it in the
// space's entry hash: by its Create slot, by its Load slot, or by whichever
// of the two its CanDo slot allows.
#include "vspace_int.h"

namespace {

using namespace storage::internal;

// Records the new device of the row's kind with the space's reference and
// base device; a slot that made nothing (an empty device) records nothing.
int Record(const VSPACE_IMPL *pRow, SPACE_INFO *pSpace, const char *szDevice, VLIBC_SZ_HASH **ppHash, char *szOut,
           int cbOut)
{
    // This is a success that leaves szOut untouched, so callers preset their buffer.
    // VEXAVirtualSpaceCreate passes an empty one and, finding it still empty, goes on with the
    // device under.
    if (szDevice[0] == '\0') {
        return 0;
    }
    // The reference and base device are set along with each layer, so the entry is complete
    // whichever layer is recorded first. The chain stops at the first failure and does not take
    // back keys already set.
    if (VLIBCSzHashSetValue(ppHash, kVspaceReferenceKey, pSpace->reference) < 0 ||
        VLIBCSzHashSetValue(ppHash, kVspaceSpaceKey, pSpace->path) < 0 ||
        VLIBCSzHashSetValue(ppHash, pRow->szName, szDevice) < 0) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    VspaceOut(szOut, cbOut, szDevice);
    return 0;
}

} // namespace

// Passes the configuration to the Create slot as given, without the search that
// VEXAVirtualSpaceLayerLoadOrCreate makes. Only the hash in memory is updated; the caller writes
// the status file.
int VEXAVirtualSpaceLayerCreate(int kind, const char *szUnder, SPACE_INFO *pSpace, void *pConfig,
                                VLIBC_SZ_HASH **ppHash, char *szOut, int cbOut)
{
    if (!szUnder || !pSpace || !ppHash || !*ppHash || !szOut || cbOut <= 0) {
        VLIBC_LOG("Bad Parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const VSPACE_IMPL *pRow = VspaceRowForStep(kind);
    if (!pRow) {
        return -1;
    }
    char device[128] = "";
    const VSPACE_CREATE_INPUT input{.szDevUnder = szUnder, .pSpace = pSpace, .pConfig = pConfig};
    const int ret = pRow->pfnCreate ? pRow->pfnCreate(&input, device) : VSPACE_ERR_NO_CREATE;
    if (ret < 0) {
        VLIBC_LOG("Failed to create layer on device [%s] of space [%s], ret=%d", szUnder, pSpace->path, ret);
        return -1;
    }
    // The slot is told no buffer length, so it has to keep to these 128 bytes. The forced end
    // limits what is read afterwards to 127 characters.
    device[sizeof(device) - 1] = '\0';
    return Record(pRow, pSpace, device, ppHash, szOut, cbOut);
}

// Takes the same path as the create but through the Load slot. A kind without that slot fails
// here, with no fallback to Create.
int VEXAVirtualSpaceLayerLoad(int kind, SPACE_INFO *pSpace, const char *szUnder, void *pConfig, VLIBC_SZ_HASH **ppHash,
                              char *szOut, int cbOut)
{
    if (!pSpace || !szUnder || !ppHash || !*ppHash || !szOut || cbOut <= 0) {
        VLIBC_LOG("Bad Parameters, space(%s), under(%s), hash(%s), hash content(%s)", pSpace ? "Not NULL" : "NULL",
                  szUnder ? "Not NULL" : "NULL", ppHash ? "Not NULL" : "NULL", ppHash && *ppHash ? "Not NULL" : "NULL");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    const VSPACE_IMPL *pRow = VspaceRowForStep(kind);
    if (!pRow) {
        return -1;
    }
    char device[128] = "";
    const VSPACE_CREATE_INPUT input{.szDevUnder = szUnder, .pSpace = pSpace, .pConfig = pConfig};
    if (!pRow->pfnLoad || pRow->pfnLoad(&input, device) < 0) {
        VLIBC_LOG("Failed to load [%s] on [%s]", pRow->szName, szUnder);
        return -1;
    }
    device[sizeof(device) - 1] = '\0';
    return Record(pRow, pSpace, device, ppHash, szOut, cbOut);
}

// A result of 0 has several meanings: a layer was recorded, the kind is not supported, or neither
// stage was allowed. In the last two cases the hash and szOut stay as they were, so a caller that
// must know has to preset szOut and look at it.
int VEXAVirtualSpaceLayerLoadOrCreate(const VSPACE_IMPL *pRow, const char *szUnder, SPACE_INFO *pSpace, void *pConfig,
                                      VLIBC_SZ_HASH **ppHash, char *szOut, int cbOut)
{
    if (!pRow || !szUnder || !pSpace || !ppHash || !*ppHash || !szOut || cbOut <= 0) {
        VLIBC_LOG("BAD PARAMETERS");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (!pRow->pfnIsSupport || pRow->pfnIsSupport() != 1) {
        return 0;
    }
    // The slots below get the search result, not pConfig itself. Anything but a 1 from the search
    // resets it to null, so a value written by a failed search is not used.
    void *pFound = nullptr;
    if (pConfig && pRow->pfnConfSearch) {
        const VSPACE_CONFSEARCH_INPUT search{.pSpace = pSpace, .pConfig = pConfig};
        if (pRow->pfnConfSearch(&search, &pFound) != 1) {
            pFound = nullptr;
        }
    }
    // Asks the CanDo slot about one stage. A missing slot or an answer other than 1 is a refusal,
    // and refusing both stages skips the layer without an error.
    auto allows = [&](int stage) {
        const VSPACE_CANDO_INPUT cando{.spaceType = pSpace->spaceType,
                                       .pConfig = pFound,
                                       .action = stage,
                                       .flags = stage == VSPACE_ACTION_CREATE ? 1 : 0};
        return pRow->pfnCanDo && pRow->pfnCanDo(&cando) == 1;
    };
    char device[128] = "";
    const VSPACE_CREATE_INPUT input{.szDevUnder = szUnder, .pSpace = pSpace, .pConfig = pFound};
    // Loading is asked first, and creating is considered only when loading is refused. A load that
    // is allowed but fails returns -1 instead of falling through to Create, so a load error does
    // not lead to a new layer being made.
    if (allows(VSPACE_ACTION_LOAD)) {
        if (!pRow->pfnLoad || pRow->pfnLoad(&input, device) < 0) {
            VLIBC_LOG("Failed to load virtual space of space [%s]", pSpace->path);
            return -1;
        }
    } else if (allows(VSPACE_ACTION_CREATE)) {
        const int ret = pRow->pfnCreate ? pRow->pfnCreate(&input, device) : VSPACE_ERR_NO_CREATE;
        if (ret < 0) {
            VLIBC_LOG("Failed to create layer [%s] on device [%s] of space [%s], ret=%d", pRow->szName, szUnder,
                      pSpace->path, ret);
            return -1;
        }
    } else {
        return 0;
    }
    device[sizeof(device) - 1] = '\0';
    return Record(pRow, pSpace, device, ppHash, szOut, cbOut);
}
