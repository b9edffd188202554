// Adding a key to a pool meta store.
#include <cstdint>
#include <cstring>

#include "pool_int.h"
#include "vexa/pool.h"
#include "vlibc/log.h"

int PoolMetaV1Set(POOL_META_HANDLE *pHandle, const char *szKey, const char *szValue)
{
    using namespace storage::internal;
    VLIBC_CHECK_ARG(((void *)0) != pHandle, -1);
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != szValue, -1);
    // Stored, the free mark would count as live and hide the last entry.
    VLIBC_CHECK_ARG(0 != std::strcmp(szKey, kPoolMetaFreeKey), -1);
    VLIBC_CHECK_ARG(POOL_META_FIELD_SIZE > std::strlen(szKey), -1);
    VLIBC_CHECK_ARG(POOL_META_FIELD_SIZE > std::strlen(szValue), -1);

    // The whole counted range is looked at before a free slot is taken: a
    // key that lies after the first free slot is still a duplicate.
    off_t freeSlot = -1;
    off_t end = 0;
    const int walked = PoolSlotsWalk(
        pHandle,
        [&](const PoolSlot &slot) {
            if (!slot.live) {
                if (freeSlot < 0) {
                    freeSlot = slot.offset;
                }
                return false;
            }
            return std::strcmp(slot.key, szKey) == 0;
        },
        &end);
    if (walked < 0) {
        return -1;
    }
    if (walked == 1) {
        VLIBC_ERR(VEXA_ERR_POOL_META_KEY_EXISTS);
        return -1;
    }
    const uint32_t count = pHandle->header.count;
    if (count == UINT32_MAX) {
        // One more would wrap the count to 0 and hide every entry.
        VLIBC_LOG("failed to write meta (%s,%s)", szKey, szValue);
        VLIBC_ERR(VLIBC_ERR_NO_SPACE);
        return -1;
    }
    if (freeSlot < 0) {
        // After the counted slots the new one is seen only once the count
        // says so: a failed header leaves the store as it was.
        if (PoolSlotWrite(pHandle, end, szKey, szValue) != 0 || PoolCountSet(pHandle, count + 1) != 0) {
            return -1;
        }
        return 0;
    }
    // A free slot inside the counted range: written before the count is
    // raised, it would push the last live slot out of the range, and a
    // failed header would lose that entry. With the count raised first, a
    // failure leaves at worst one more slot read after the last one.
    if (PoolCountSet(pHandle, count + 1) != 0) {
        return -1;
    }
    if (PoolSlotWrite(pHandle, freeSlot, szKey, szValue) != 0) {
        PoolCountSet(pHandle, count);
        return -1;
    }
    return 0;
}
