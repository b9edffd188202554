// A space meta record made from a space's per-disk block: the description
// and reuse id that the disks carry, under the section name of the space.
#include "space_int.h"

int VEXASpaceMetaAdd(const char *szSection, const VEXA_BLOCK *pBlock, SPACE_META **ppList)
{
    if (!szSection || !pBlock || !ppList) {
        VLIBC_LOG("bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    vlibc::Owned<SPACE_META, VEXASpaceMetaFree> pMeta(VEXASpaceMetaAlloc());
    if (!pMeta) {
        VLIBC_LOG("failed to alloc space meta, errno=%m");
        return -1;
    }
    // The block's fields are read from a disk: a text without its NUL is
    // refused rather than cut, so no section carries half a name.
    if (!vlibc::FormatInto(pMeta->section, sizeof(pMeta->section), "%s", szSection) ||
        !vlibc::FormatInto(pMeta->desc, sizeof(pMeta->desc), "%.*s", static_cast<int>(sizeof(pBlock->description)),
                           pBlock->description) ||
        !vlibc::FormatInto(pMeta->reuseSpaceId, sizeof(pMeta->reuseSpaceId), "%.*s",
                           static_cast<int>(sizeof(pBlock->reuseSpaceId)), pBlock->reuseSpaceId)) {
        VLIBC_LOG("bad parameters: space meta of [%s] does not fit", szSection);
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return VEXASpaceMetaPush(ppList, pMeta.release());
}
