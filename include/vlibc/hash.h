// VLIBC_SZ_HASH: a string-to-string table in one heap block, open addressing
// with linear probing. Its slot order is also the order in which keys are
// listed and written to files, so the placement rules are a contract.
//
// The block holds a header of five 32-bit words, the slots (two 32-bit
// offsets each: key and value, 0 for none) and the string area with private
// copies of every key and value. Offsets count from the block's first byte.
// The block moves when it grows, which is why setting takes its address.
#pragma once

#include <stdio.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "vlibc/list.h"

enum : int {
    VLIBC_SZ_HASH_FIRST_SLOTS = 31,
    VLIBC_SZ_HASH_MIN_AREA = 512,
    VLIBC_SZ_HASH_HEADER_BYTES = 20,
};

extern "C" {

// A slot is empty (key 0, value 0), used (key not 0) or deleted (key 0,
// value not 0: the stale value is the mark that keeps probe chains intact).
typedef struct VLIBC_SZ_HASH_SLOT {
    int key;
    int value;
} VLIBC_SZ_HASH_SLOT;

typedef struct VLIBC_SZ_HASH {
    int areaSize; // bytes in the string area
    int areaFree; // bytes of the string area not yet used
    int slotCount;
    int pairCount;
    int areaNext; // offset of the next free byte of the string area
    VLIBC_SZ_HASH_SLOT slots[];
} VLIBC_SZ_HASH;

VLIBC_SZ_HASH *VLIBCSzHashAlloc(int cbArea);
VLIBC_SZ_HASH *VLIBCSzHashAllocator(int cSlot, int cbArea);
void VLIBCSzHashFree(VLIBC_SZ_HASH *pHash);

// Values point into the block: valid until it is rebuilt, reset or freed.
const char *VLIBCSzHashGetValue(const VLIBC_SZ_HASH *pHash, const char *szKey);
// Index of the slot holding the pair, or -1.
int VLIBCSzHashSetValue(VLIBC_SZ_HASH **ppHash, const char *szKey, const char *szValue);
const char *VLIBCSzHashRemoveKey(VLIBC_SZ_HASH *pHash, const char *szKey);
VLIBC_SZ_HASH *VLIBCSzHashReset(VLIBC_SZ_HASH *pHash);
int VLIBCSzHashPairNum(const VLIBC_SZ_HASH *pHash);

// Number of keys; with a list, each key is pushed onto it in slot order.
int VLIBCSzHashEnumKey(const VLIBC_SZ_HASH *pHash, VLIBC_SZ_LIST **ppList);

// Writes "[section]\n" (when given) and one line per pair in slot order with
// the format (default "%s=%s\n": two "%s", key first, then "=", then "\n").
int VLIBCSzHashHash2File(FILE *fp, const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat);
}

namespace vlibc {

// One value set into a table: its key, as an index into the keys, and the
// length of its text.
struct TableSet {
    size_t key;
    size_t cbValue;
};

// The order in which a table of VLIBCSzHashAlloc(cbArea) lists its keys
// once the values are set into it one after the other (a key set again has
// its value replaced), as indexes into the keys: found by the table's own
// rules of placement and growth from the keys and the lengths of the values
// alone, without making the table or copying a text. For writers of many
// sections of the same keys (the task file), where a table for each section
// costs more than the rest of the write; what depends on the keys alone is
// worked out once. The keys are distinct, hold no NUL and outlive it. Order
// is false when that table could not be made (it would outgrow what its
// offsets describe) or a set names no key.
class TableOrder {
public:
    explicit TableOrder(std::vector<std::string_view> keys);
    bool Order(int cbArea, std::span<const TableSet> sets, std::vector<size_t> *pOrder) const;

    // A rebuild of the table into a new shape, after its set-th set.
    struct Growth {
        size_t set;
        int64_t slots;
        int64_t area;
        bool operator==(const Growth &) const = default;
    };

private:
    std::vector<std::string_view> keys_;
    std::vector<uint32_t> sums_;
    // The last table made: its area, the keys of its sets in order, its
    // growths and its order. Not shared between threads.
    mutable struct {
        bool made = false;
        int cbArea = 0;
        std::vector<size_t> keys;
        std::vector<Growth> growths;
        std::vector<size_t> order;
    } last_;
};

// A copy of a finished table in a block only as large as what it holds:
// the same slots and texts at the same offsets, so the same pairs in the
// same order, and no room left in its area (a later set rebuilds it, and
// the order after that need not be the one the table itself would have).
// For tables kept by the hundreds until they are written (the converted
// backup tasks), where the room each was made with is most of its block.
// The table stays as it was; NULL when out of memory (VLIBC_ERR_OUT_OF_MEMORY)
// or without a table (VLIBC_ERR_BAD_ARGUMENT). Freed with VLIBCSzHashFree.
VLIBC_SZ_HASH *HashFitted(const VLIBC_SZ_HASH *pHash);

// VLIBCSzHashSetValue for texts of known length, for callers that hold
// views into a larger text: each is taken up to its first NUL, as the C
// string that starts it would be.
int HashSetValue(VLIBC_SZ_HASH **ppHash, std::string_view key, std::string_view value);

// The names of a comma-separated list, each once and the empty ones
// dropped, in the order in which a new table of VLIBCSzHashAlloc(
// VLIBC_SZ_HASH_MIN_AREA) lists them once each is set to the value, written
// over the list: true. False, the list untouched, when those names would
// make that table grow, whose order is then the rebuild's: such a list
// needs the table itself. For the lists of a few names that smb.conf has
// for every share, where a table for each costs more than the rest.
bool UniqueNamesInTableOrder(char *szList, size_t cbList, const char *szValue);

} // namespace vlibc
