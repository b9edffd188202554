// The layer kinds a space's entry records.
#include "vspace_int.h"

// Sets the kind bit of each table row whose name has a non-empty value in the space's entry. A
// space with no such value gives 0, and *pMask is written only on success.
int VEXAVirtualSpaceLayerNumGet(const SPACE_INFO *pSpace, int *pMask)
{
    if (!pSpace || !pMask) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    VLIBC_SZ_HASH *pHash = nullptr;
    if (VEXAVirtualSpaceCommonInputGet(pSpace, nullptr, &pHash) != 0) {
        VLIBC_LOG("Failed to get space info " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    const vlibc::OwnedHash owner(pHash);
    int mask = 0;
    for (const VSPACE_IMPL *pRow = storage::internal::VspaceImplTable(); pRow->kind != 0; ++pRow) {
        const char *value = VLIBCSzHashGetValue(pHash, pRow->szName);
        if (value && *value) {
            mask |= pRow->kind;
        }
    }
    *pMask = mask;
    return 0;
}
