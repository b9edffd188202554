// Making, emptying and releasing a per-disk block in memory.
#include <cstdlib>
#include <cstring>

#include "vexa/sblock.h"
#include "vlibc/log.h"

namespace {

// Ties a zeroed block to its separately allocated UUID list. Allocation yields both or nothing,
// release frees the list before the block that points to it, and reset clears the fields while
// reusing the list.
constexpr int kListBytes = 128;

} // namespace

VEXA_BLOCK *VEXASpaceBlockAlloc(void)
{
    auto *block = static_cast<VEXA_BLOCK *>(std::calloc(1, sizeof(VEXA_BLOCK)));
    if (block) {
        block->pArrayUuids = VLIBCSzListAlloc(kListBytes);
    }
    if (!block || !block->pArrayUuids) {
        VLIBC_LOG("failed to alloc VEXA_BLOCK, errno=%m");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        std::free(block);
        return nullptr;
    }
    block->cacheMode = VEXA_BLOCK_CACHE_MODE_NONE;
    return block;
}

void VEXASpaceBlockFree(VEXA_BLOCK *pBlock)
{
    if (!pBlock) {
        return;
    }
    VLIBCSzListFree(pBlock->pArrayUuids);
    std::free(pBlock);
}

void VEXASpaceBlockReset(VEXA_BLOCK *pBlock)
{
    if (!pBlock) {
        return;
    }
    // The list pointer is saved because the memset would lose it. Unlike a freshly allocated
    // block, which stays at version 0, a reset one carries the highest version.
    VLIBC_SZ_LIST *list = pBlock->pArrayUuids;
    std::memset(pBlock, 0, sizeof(*pBlock));
    pBlock->version = VEXA_BLOCK_VERSION_MAX;
    pBlock->cacheMode = VEXA_BLOCK_CACHE_MODE_NONE;
    pBlock->pArrayUuids = list ? VLIBCSzListReset(list) : VLIBCSzListAlloc(kListBytes);
}
