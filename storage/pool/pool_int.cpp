// The walk over the slots of a pool meta store and its writes.
#include "pool_int.h"

#include <unistd.h>

#include <cstring>

#include "sblock/sblock_int.h"
#include "vlibc/log.h"

namespace storage::internal {

// Walks the fixed-size slots of an open pool meta store, finds a live key, and rewrites single
// slots or the header's count. The count covers live slots only, so freed slots inside the range
// are read and shown to the visitor without bringing the end nearer. All of these functions share
// the file offset of the handle's descriptor, so each one seeks before it reads or writes.
int PoolSlotsWalk(POOL_META_HANDLE *pHandle, const std::function<bool(const PoolSlot &)> &visit, off_t *pEnd)
{
    uint64_t size = 0;
    if (DiskSizeOfFd(pHandle->fd, &size) != 0) {
        VLIBC_LOG("failed to read meta from %s ", pHandle->path);
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    PoolSlot slot;
    uint32_t live = 0;
    off_t at = kPoolMetaFirstSlot;
    // With a count of 2 and slots that are live, free, live, three slots are read and the end is
    // 72 + 3 * kPoolMetaSlotSize.
    while (live < pHandle->header.count) {
        if (static_cast<uint64_t>(at + kPoolMetaSlotSize) > size) {
            VLIBC_LOG("pool meta count %u of %s runs past the end of the store", pHandle->header.count, pHandle->path);
            break;
        }
        slot.offset = at;
        if (lseek(pHandle->fd, at, SEEK_SET) != at || VEXASpacePoolMetaStrRead(pHandle->fd, slot.key) != 0 ||
            VEXASpacePoolMetaStrRead(pHandle->fd, slot.value) != 0) {
            VLIBC_LOG("failed to read meta from %s ", pHandle->path);
            VLIBC_ERR(VLIBC_ERR_READ);
            return -1;
        }
        slot.live = std::strcmp(slot.key, kPoolMetaFreeKey) != 0;
        live += slot.live ? 1 : 0;
        if (visit(slot)) {
            return 1;
        }
        at += kPoolMetaSlotSize;
    }
    // Reached only when the visitor did not stop the walk and no read failed; otherwise *pEnd
    // keeps the caller's value.
    if (pEnd) {
        *pEnd = at;
    }
    return 0;
}

int PoolLiveSlotFind(POOL_META_HANDLE *pHandle, const char *szKey, off_t *pAt)
{
    return PoolSlotsWalk(pHandle, [&](const PoolSlot &slot) {
        // Free slots are skipped before the comparison, so searching for the free mark itself
        // finds nothing.
        if (!slot.live || std::strcmp(slot.key, szKey) != 0) {
            return false;
        }
        *pAt = slot.offset;
        return true;
    });
}

int PoolSlotWrite(POOL_META_HANDLE *pHandle, off_t offset, const char *szKey, const char *szValue)
{
    const int fd = pHandle->fd;
    if (lseek(fd, offset + POOL_META_FIELD_SIZE, SEEK_SET) < 0 || VEXASpacePoolMetaStrWrite(fd, szValue) != 0 ||
        lseek(fd, offset, SEEK_SET) < 0 || VEXASpacePoolMetaStrWrite(fd, szKey) != 0) {
        VLIBC_LOG("failed to write meta (%s,%s)", szKey, szValue);
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    return 0;
}

int PoolCountSet(POOL_META_HANDLE *pHandle, uint32_t count)
{
    const uint32_t old = pHandle->header.count;
    // The header is written from the handle, so the new count has to be in place first; a failed
    // write puts the old one back.
    pHandle->header.count = count;
    if (lseek(pHandle->fd, 0, SEEK_SET) != 0 || VEXASpacePoolMetaHeaderSet(pHandle) != 0) {
        VLIBC_LOG("failed to set meta header");
        pHandle->header.count = old;
        return -1;
    }
    return 0;
}

} // namespace storage::internal
