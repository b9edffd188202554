// The hash and the two probes. The home slot and the forward probe decide
// where a key lands, and with it the order of every listing and file.
#include "hash_int.h"

using namespace core::internal;

// Turns a key into a home slot and walks forward from there, wrapping at the slot count, to find
// the key or a place to store it. Both walks pass over deleted slots, end at an empty one and give
// up on coming back to the home slot.
uint32_t core::internal::KeySum(std::string_view key)
{
    const auto *p = reinterpret_cast<const unsigned char *>(key.data());
    const size_t cb = key.size();
    const size_t whole = cb & ~size_t{3};
    uint32_t sum = 0;
    for (size_t i = 0; i < whole; i += 4) {
        sum += static_cast<uint32_t>(p[i]) | static_cast<uint32_t>(p[i + 1]) << 8 |
               static_cast<uint32_t>(p[i + 2]) << 16 | static_cast<uint32_t>(p[i + 3]) << 24;
    }
    // The last word padded with zeros.
    uint32_t last = 0;
    // For a 6-byte key, whole is 4, so bytes 4 and 5 are added at shifts 0 and 8.
    for (size_t k = 0; whole + k < cb; ++k) {
        last |= static_cast<uint32_t>(p[whole + k]) << (8 * k);
    }
    return sum + last;
}

unsigned VLIBCSzHashKeyHash(const char *szKey, int slotCount)
{
    return KeyHash(szKey, slotCount);
}

int core::internal::Lookup(const VLIBC_SZ_HASH *pHash, std::string_view szKey)
{
    const int home = static_cast<int>(KeyHash(szKey, pHash->slotCount));
    if (SlotHolds(pHash, home, szKey)) {
        return home;
    }
    // A deleted home slot is not empty, so the walk goes on: the key may lie further along.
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

int core::internal::SlotFind(const VLIBC_SZ_HASH *pHash, std::string_view szKey)
{
    // A free slot is returned only after the rest of the chain proved not to hold the key, which
    // keeps a key from being stored twice.
    return ProbeForStore(
        pHash->slotCount, static_cast<int>(KeyHash(szKey, pHash->slotCount)),
        [&](int slot) { return SlotHolds(pHash, slot, szKey); }, [&](int slot) { return SlotUsed(pHash, slot); },
        [&](int slot) { return SlotEmpty(pHash, slot); });
}

int VLIBCSzHashLookup(const VLIBC_SZ_HASH *pHash, const char *szKey)
{
    return Lookup(pHash, szKey);
}

int VLIBCSzHashSlotFind(const VLIBC_SZ_HASH *pHash, const char *szKey)
{
    return SlotFind(pHash, szKey);
}
