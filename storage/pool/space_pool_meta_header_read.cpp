// Reading and writing the header of a pool meta store.
#include <cstring>

#include "pool_int.h"
#include "vexa/pool.h"
#include "vexa/sblock.h"
#include "vlibc/log.h"

// Reads and writes the store's header as three consecutive fields: magic, version, count. Neither
// direction seeks, so the descriptor must stand at offset 0, as it does after opening or after the
// seek in PoolCountSet. Both must keep the same order and field sizes, or existing stores can no
// longer be read.
int VEXASpacePoolMetaHeaderRead(int fd, POOL_META_HEADER *pHeader)
{
    VLIBC_CHECK_ARG(0 <= fd, -1);
    VLIBC_CHECK_ARG(((void *)0) != pHeader, -1);
    if (VEXASpaceBlockStrRead(fd, pHeader->magic, sizeof(pHeader->magic)) != 0) {
        VLIBC_LOG("failed to read magic");
        return -1;
    }
    if (VEXASpacePoolMetaIntRead(fd, &pHeader->version) != 0) {
        VLIBC_LOG("failed to read version");
        return -1;
    }
    if (VEXASpacePoolMetaIntRead(fd, &pHeader->count) != 0) {
        VLIBC_LOG("failed to read counts");
        return -1;
    }
    return 0;
}

// Writes all three fields from the handle, so a changed count must be in its header before the
// call. A failure partway leaves the earlier fields written.
int VEXASpacePoolMetaHeaderSet(POOL_META_HANDLE *pHandle)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    VLIBC_CHECK_ARG(0 <= pHandle->fd, -1);
    const POOL_META_HEADER &h = pHandle->header;
    if (VEXASpaceBlockStrWrite(pHandle->fd, h.magic, sizeof(h.magic)) != 0) {
        VLIBC_LOG("failed to write magic (%s)", h.magic);
        return -1;
    }
    if (VEXASpacePoolMetaIntWrite(pHandle->fd, h.version) != 0) {
        VLIBC_LOG("failed to write version (%u)", h.version);
        return -1;
    }
    if (VEXASpacePoolMetaIntWrite(pHandle->fd, h.count) != 0) {
        VLIBC_LOG("failed to write counts (%u)", h.count);
        return -1;
    }
    return 0;
}
