// Erasing the blocks of a space's disks.
#include "sblock_int.h"
#include "vexa/sblock.h"
#include "vexa/space.h"
#include "vlibc/error_state.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

// Lists the space's member disks and passes them to the per-disk erase, which writes an empty
// block; a failure of either step is logged with the space's path and gives -1.
int VEXASpaceBlockRemove(const SPACE_INFO *pSpace)
{
    if (!pSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    vlibc::OwnedList disks;
    if (!storage::internal::SpaceDisksList(pSpace, &disks) || VEXASpaceDiskBlockRemove(disks.get()) != 0) {
        VLIBC_LOG("Failed to remove vexa-block of space '%s'", pSpace->path);
        return -1;
    }
    return 0;
}
