// Writing a block to every member disk of a space.
#include "sblock_int.h"
#include "vexa/sblock.h"
#include "vexa/space.h"
#include "vlibc/error_state.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// Resolves the space to its member disks and hands them, with the block, to the per-disk writer.
// The block is only read, but it needs a UUID list and a version from 0 to VEXA_BLOCK_VERSION_MAX,
// or the writer refuses it.
int VEXASpaceBlockSet(const SPACE_INFO *pSpace, const VEXA_BLOCK *pBlock)
{
    if (!pSpace || !pBlock) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    vlibc::OwnedList disks;
    if (!storage::internal::SpaceDisksList(pSpace, &disks)) {
        VLIBC_LOG("Failed to enum disks of space '%s'", pSpace->path);
        return -1;
    }
    if (VEXASpaceDiskBlockSet(disks.get(), pBlock) != 0) {
        VLIBC_LOG("Failed to set disk block of space '%s'", pSpace->path);
        return -1;
    }
    return 0;
}
