// Reservation and rebuild. Growth takes both dimensions at once, slots
// (4n - 5) and area, so that it stays rare; a rebuild re-inserts the pairs
// in the old slot order, which fixes the new order of the keys.
#include <climits>
#include <cstdlib>

#include "hash_int.h"
#include "vlibc/log.h"

using namespace core::internal;

void core::internal::StorePair(VLIBC_SZ_HASH *pHash, int slot, std::string_view key, std::string_view value)
{
    const size_t cbKey = key.size() + 1;
    const size_t cbValue = value.size() + 1;
    char *p = Text(pHash, pHash->areaNext);
    CopyText(p, key);
    CopyText(p + cbKey, value);
    pHash->slots[slot].key = pHash->areaNext;
    pHash->slots[slot].value = pHash->areaNext + static_cast<int>(cbKey);
    pHash->areaNext += static_cast<int>(cbKey + cbValue);
    pHash->areaFree -= static_cast<int>(cbKey + cbValue);
    ++pHash->pairCount;
}

void VLIBCSzHashStorePair(VLIBC_SZ_HASH *pHash, int slot, const char *szKey, const char *szValue)
{
    StorePair(pHash, slot, szKey, szValue);
}

namespace {

VLIBC_SZ_HASH *Rebuild(const VLIBC_SZ_HASH *pOld, int slotCount, int areaSize)
{
    VLIBC_SZ_HASH *pNew = VLIBCSzHashAllocator(slotCount, areaSize);
    if (!pNew) {
        return nullptr;
    }
    for (int slot = 0; slot < pOld->slotCount; ++slot) {
        if (!SlotUsed(pOld, slot)) {
            continue;
        }
        const std::string_view key = Text(pOld, pOld->slots[slot].key);
        StorePair(pNew, SlotFind(pNew, key), key, Text(pOld, pOld->slots[slot].value));
    }
    return pNew;
}

} // namespace

int VLIBCSzHashReserve(VLIBC_SZ_HASH **ppHash, int64_t cbNeed)
{
    const VLIBC_SZ_HASH *pHash = *ppHash;
    const TableShape shape = ShapeForNeed(pHash->slotCount, pHash->pairCount, pHash->areaSize, pHash->areaFree, cbNeed);
    if (!shape.grows) {
        return 0;
    }
    const int64_t newSlots = shape.slots;
    const int64_t newArea = shape.area;
    // Computed in 64 bits: a table past what 32-bit offsets describe fails
    // as an allocation would, instead of wrapping into a small block.
    if (AreaStart(newSlots) + newArea > INT_MAX) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    VLIBC_SZ_HASH *pNew = Rebuild(pHash, static_cast<int>(newSlots), static_cast<int>(newArea));
    if (!pNew) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    std::free(*ppHash);
    *ppHash = pNew;
    return 0;
}
