// What the pool meta store functions share: the slot layout and the walk
// over the counted slots, which every operator makes from the first slot.
#pragma once

#include <sys/types.h>

#include <functional>

#include "vexa/pool.h"
#include "vexa/space.h"

namespace storage::internal {

inline constexpr const char *kPoolMetaMagic = "VEXAMARK_POOL_META_SUPER_BLOCK";
inline constexpr const char *kPoolMetaFreeKey = "@deleted";
inline constexpr off_t kPoolMetaFirstSlot = 72;
inline constexpr off_t kPoolMetaSlotSize = 2 * POOL_META_FIELD_SIZE;

struct PoolSlot {
    off_t offset;
    bool live;
    char key[POOL_META_FIELD_SIZE];
    char value[POOL_META_FIELD_SIZE];
};

// Reads the slots from the first one until the header's count of live slots
// were seen, or the store ends (a damaged count is not followed past the end
// of the device). visit returns true to stop. 1 when visit stopped the walk,
// 0 when the counted slots are done (*pEnd, when given, is the offset after
// the last slot read), -1 when a slot cannot be read.
int PoolSlotsWalk(POOL_META_HANDLE *pHandle, const std::function<bool(const PoolSlot &)> &visit, off_t *pEnd = nullptr);

// The offset of the first live slot whose key equals szKey: 1, 0 when none
// has it, -1.
int PoolLiveSlotFind(POOL_META_HANDLE *pHandle, const char *szKey, off_t *pAt);

// Writes a slot's value and then its key at the offset: a slot whose write
// stops halfway keeps its old key. 0 or -1.
int PoolSlotWrite(POOL_META_HANDLE *pHandle, off_t offset, const char *szKey, const char *szValue);

// Rewrites the header with the count; the handle keeps the count on disk. 0
// or -1.
int PoolCountSet(POOL_META_HANDLE *pHandle, uint32_t count);

} // namespace storage::internal
