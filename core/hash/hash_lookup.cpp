// The hash and the two probes. The home slot and the forward probe decide
// where a key lands, and with it the order of every listing and file.
#include "hash_int.h"

using namespace core::internal;

unsigned VLIBCSzHashKeyHash(const char *szKey, int slotCount)
{
    const auto *p = reinterpret_cast<const unsigned char *>(szKey);
    const size_t cb = std::strlen(szKey);
    uint32_t sum = 0;
    for (size_t i = 0; i < cb; i += 4) {
        uint32_t word = 0;
        for (size_t k = 0; k < 4 && i + k < cb; ++k) {
            word |= static_cast<uint32_t>(p[i + k]) << (8 * k);
        }
        sum += word;
    }
    return sum % static_cast<uint32_t>(slotCount);
}

int VLIBCSzHashLookup(const VLIBC_SZ_HASH *pHash, const char *szKey)
{
    const int home = static_cast<int>(VLIBCSzHashKeyHash(szKey, pHash->slotCount));
    if (SlotHolds(pHash, home, szKey)) {
        return home;
    }
    if (SlotEmpty(pHash, home)) {
        return -1;
    }
    for (int slot = (home + 1) % pHash->slotCount; slot != home; slot = (slot + 1) % pHash->slotCount) {
        if (SlotHolds(pHash, slot, szKey)) {
            return slot;
        }
        if (SlotEmpty(pHash, slot)) {
            return -1;
        }
    }
    return -1;
}

int VLIBCSzHashSlotFind(const VLIBC_SZ_HASH *pHash, const char *szKey)
{
    const int home = static_cast<int>(VLIBCSzHashKeyHash(szKey, pHash->slotCount));
    if (SlotHolds(pHash, home, szKey) || SlotEmpty(pHash, home)) {
        return home;
    }
    int firstFree = -1;
    for (int slot = (home + 1) % pHash->slotCount; slot != home; slot = (slot + 1) % pHash->slotCount) {
        if (SlotHolds(pHash, slot, szKey)) {
            return slot;
        }
        if (!SlotUsed(pHash, slot)) {
            if (firstFree < 0) {
                firstFree = slot;
            }
            if (SlotEmpty(pHash, slot)) {
                break;
            }
        }
    }
    return firstFree;
}
