// The lines of a table as the section writer makes them.
#include <string>

#include "file/file_int.h"
#include "hash_int.h"

// Measures the header and the used slots first, then writes them in the same slot order behind
// what text already holds, so the buffer grows once before writing. A null table adds no pairs, a
// null section no header; a rejected format returns -1 with text untouched.
int core::internal::HashTextAppend(const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat,
                                   std::string &text)
{
    LineWriter writer;
    if (writer.SetFormat(szFormat) != 0) {
        return -1;
    }
    size_t size = szSection ? LineWriter::HeaderSize(szSection) : 0;
    for (int slot = 0; pHash && slot < pHash->slotCount; ++slot) {
        if (SlotUsed(pHash, slot)) {
            size += writer.PairSize(Text(pHash, pHash->slots[slot].key), Text(pHash, pHash->slots[slot].value));
        }
    }
    const size_t from = text.size();
    text.resize(from + size + LineWriter::kSlack);
    char *at = text.data() + from;
    if (szSection) {
        at = LineWriter::Header(at, szSection);
    }
    for (int slot = 0; pHash && slot < pHash->slotCount; ++slot) {
        if (SlotUsed(pHash, slot)) {
            at = writer.Pair(at, Text(pHash, pHash->slots[slot].key), Text(pHash, pHash->slots[slot].value));
        }
    }
    // Drops the slack; the size from the first pass must match the bytes written.
    text.resize(from + size);
    return 0;
}
