// What the string-hash operations share: slot access, the hash, the probe
// and the reservation that may rebuild the table.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "vlibc/hash.h"

namespace core::internal {

inline const char *Text(const VLIBC_SZ_HASH *pHash, int offset)
{
    return reinterpret_cast<const char *>(pHash) + offset;
}

inline char *Text(VLIBC_SZ_HASH *pHash, int offset)
{
    return reinterpret_cast<char *>(pHash) + offset;
}

inline bool SlotUsed(const VLIBC_SZ_HASH *pHash, int slot)
{
    return pHash->slots[slot].key != 0;
}

inline bool SlotEmpty(const VLIBC_SZ_HASH *pHash, int slot)
{
    return pHash->slots[slot].key == 0 && pHash->slots[slot].value == 0;
}

// The text and its NUL at `to` (an empty view may have no storage, which
// memcpy does not take).
inline void CopyText(char *to, std::string_view text)
{
    if (!text.empty()) {
        std::memcpy(to, text.data(), text.size());
    }
    to[text.size()] = '\0';
}

// A text as the C string that starts it reads: up to its first NUL. What
// a table stores of a text of known length, and so what every pair handed
// out as a table would hold is cut to.
inline std::string_view AsCString(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

// The slot holds the key, a text without NUL: strncmp stops at the stored
// key's end, so no byte past it is read.
inline bool SlotHolds(const VLIBC_SZ_HASH *pHash, int slot, std::string_view key)
{
    if (!SlotUsed(pHash, slot)) {
        return false;
    }
    const char *text = Text(pHash, pHash->slots[slot].key);
    return std::strncmp(text, key.data(), key.size()) == 0 && text[key.size()] == '\0';
}

inline int64_t AreaStart(int64_t slotCount)
{
    return VLIBC_SZ_HASH_HEADER_BYTES + 8 * slotCount;
}

// Home slot of the key's bytes: VLIBCSzHashKeyHash on a key of known length,
// the key's sum (its bytes as little-endian 32-bit words, the last padded
// with zeros) modulo the slot count.
uint32_t KeySum(std::string_view key);
// Inline, so that a table of a size known where it is probed (the new
// table of a user list) takes the remainder without a division.
inline unsigned KeyHash(std::string_view key, int slotCount)
{
    return KeySum(key) % static_cast<uint32_t>(slotCount);
}

// The probes and the store of a new pair below, for texts of known length
// without NUL; the functions of the same names on C strings are made of
// them.
int Lookup(const VLIBC_SZ_HASH *pHash, std::string_view key);
int SlotFind(const VLIBC_SZ_HASH *pHash, std::string_view key);
void StorePair(VLIBC_SZ_HASH *pHash, int slot, std::string_view key, std::string_view value);

// What makes VLIBCSzHashReserve rebuild the table: more slots when fewer
// than a quarter of them are without a pair, a larger area when it has not
// more than the bytes needed free.
inline bool SlotsGrow(int64_t slotCount, int64_t pairCount)
{
    return static_cast<double>(slotCount - pairCount) / static_cast<double>(slotCount) < 0.25;
}

inline bool AreaGrows(int64_t areaFree, int64_t cbNeed)
{
    return !(areaFree > cbNeed);
}

// The shape VLIBCSzHashReserve gives a table that must make room for cbNeed
// more bytes: the same shape when it need not grow.
struct TableShape {
    bool grows;
    int64_t slots;
    int64_t area;
};
inline TableShape ShapeForNeed(int64_t slotCount, int64_t pairCount, int64_t areaSize, int64_t areaFree, int64_t cbNeed)
{
    const bool growSlots = SlotsGrow(slotCount, pairCount);
    const bool growArea = AreaGrows(areaFree, cbNeed);
    if (!growSlots && !growArea) {
        return {false, slotCount, areaSize};
    }
    int64_t area = areaSize;
    if (growArea) {
        const int64_t average = pairCount > 0 ? areaSize / pairCount : cbNeed;
        area = areaSize + cbNeed + (slotCount - pairCount) * average;
    }
    return {true, growSlots ? 4 * slotCount - 5 : slotCount, area};
}

// The probe of SlotFind over slots told apart by the three tests: the home
// slot when it holds the key or is empty, else along the chain the slot
// that holds it or the first one without a pair (a deleted slot is passed
// over, an empty one ends the chain); -1 when none.
template <typename Holds, typename Used, typename Empty>
int ProbeForStore(int slotCount, int home, Holds holds, Used used, Empty empty)
{
    if (holds(home) || empty(home)) {
        return home;
    }
    int firstFree = -1;
    for (int slot = (home + 1) % slotCount; slot != home; slot = (slot + 1) % slotCount) {
        if (holds(slot)) {
            return slot;
        }
        if (!used(slot)) {
            if (firstFree < 0) {
                firstFree = slot;
            }
            if (empty(slot)) {
                break;
            }
        }
    }
    return firstFree;
}

// Appends the lines VLIBCSzHashHash2File writes: the header when a section
// is named, then a line of the format for each pair in slot order (the line
// writer of file/file_int.h). 0, or -1 as LineWriter::SetFormat.
int HashTextAppend(const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat, std::string &text);

} // namespace core::internal

// The pieces the system names: the hash, the two probes, the reservation
// that may rebuild the table and the store of a new pair.

// Home slot: the key's bytes summed as little-endian 32-bit words.
unsigned VLIBCSzHashKeyHash(const char *szKey, int slotCount);
// Slot holding the key, or -1.
int VLIBCSzHashLookup(const VLIBC_SZ_HASH *pHash, const char *szKey);
// Slot to store the key in: the one holding it, else the first free one of
// its probe chain (a deleted home slot is passed over); -1 when none.
int VLIBCSzHashSlotFind(const VLIBC_SZ_HASH *pHash, const char *szKey);
// Makes room for cbNeed more string bytes and, when fewer than a quarter of
// the slots are without a pair, more slots; may rebuild the table into a new
// block stored in *ppHash. 0, or -1 with VLIBC_ERR_OUT_OF_MEMORY and the old table kept.
int VLIBCSzHashReserve(VLIBC_SZ_HASH **ppHash, int64_t cbNeed);
// Stores a new pair into a free slot with room in the area already made.
void VLIBCSzHashStorePair(VLIBC_SZ_HASH *pHash, int slot, const char *szKey, const char *szValue);
