// Reading back the stored form of a string list: the value of a list record
// of a record database, written by VLIBCSzListDBPack here or by another
// program. Every word of it is checked before the block is used as a list,
// since the list functions follow its offsets without looking.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vlibc/bdb.h"
#include "vlibc/log.h"

namespace {

int32_t GetLE32(const unsigned char *at)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) {
        u |= static_cast<uint32_t>(at[i]) << (8 * i);
    }
    return static_cast<int32_t>(u);
}

// Whether the words describe a block of cbData bytes that the list
// functions can use: the header, the item offsets and the free gap inside
// it, in that order, each item in the string area or the empty item, and
// the last byte the NUL that ends every string.
bool Consistent(const unsigned char *pBytes, size_t cbData, const VLIBC_SZ_LIST &h)
{
    if (h.blockSize < 0 || static_cast<size_t>(h.blockSize) != cbData || cbData <= VLIBC_SZ_LIST_HEADER_BYTES ||
        pBytes[cbData - 1] != '\0') {
        return false;
    }
    if (h.sortMode != VLIBC_SZ_LIST_UNSORTED && h.sortMode != VLIBC_SZ_LIST_SORT_BYTE &&
        h.sortMode != VLIBC_SZ_LIST_SORT_CASE) {
        return false;
    }
    const int64_t itemsEnd = VLIBC_SZ_LIST_HEADER_BYTES + 4 * static_cast<int64_t>(h.count);
    if (h.count < 0 || h.bytesFree < 0 || h.emptyItem != h.blockSize - 1 || h.areaLow > h.blockSize ||
        itemsEnd + h.bytesFree > h.areaLow) {
        return false;
    }
    for (int i = 0; i < h.count; ++i) {
        const int32_t at = GetLE32(pBytes + VLIBC_SZ_LIST_HEADER_BYTES + 4 * i);
        if (at != h.emptyItem && (at < h.areaLow || at >= h.blockSize)) {
            return false;
        }
    }
    return true;
}

} // namespace

VLIBC_SZ_LIST *VLIBCSzListDBUnpack(const void *pData, size_t cbData)
{
    VLIBC_CHECK_ARG(((void *)0) != pData, nullptr);
    const auto *bytes = static_cast<const unsigned char *>(pData);
    VLIBC_SZ_LIST header{};
    if (cbData >= VLIBC_SZ_LIST_HEADER_BYTES) {
        header.blockSize = GetLE32(bytes);
        header.count = GetLE32(bytes + 4);
        header.bytesFree = GetLE32(bytes + 8);
        header.sortMode = GetLE32(bytes + 12);
        header.areaLow = GetLE32(bytes + 16);
        header.emptyItem = GetLE32(bytes + 20);
    }
    if (!Consistent(bytes, cbData, header)) {
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return nullptr;
    }
    auto *pList = static_cast<VLIBC_SZ_LIST *>(std::malloc(cbData));
    if (!pList) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    std::memcpy(pList, bytes, cbData);
    *pList = header;
    for (int i = 0; i < header.count; ++i) {
        pList->items[i] = GetLE32(bytes + VLIBC_SZ_LIST_HEADER_BYTES + 4 * i);
    }
    return pList;
}
