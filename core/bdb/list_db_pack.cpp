// The stored form of a string list: its block with offsets for pointers.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bdb_int.h"
#include "vlibc/log.h"

namespace {

void PutLE32(unsigned char *at, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<unsigned char>(u >> (8 * i));
    }
}

} // namespace

void *VLIBCSzListDBPack(const VLIBC_SZ_LIST *pList, int cbBlock)
{
    VLIBC_CHECK_ARG(((void *)0) != pList, nullptr);
    VLIBC_CHECK_ARG(0 < cbBlock, nullptr);
    // A size other than the block's own would copy bytes from past its end,
    // or a block whose header disagrees with its length.
    VLIBC_CHECK_ARG(pList->blockSize == cbBlock, nullptr);
    const size_t headerEnd = VLIBC_SZ_LIST_HEADER_BYTES + 4 * static_cast<size_t>(pList->count);
    VLIBC_CHECK_ARG(0 <= pList->count && headerEnd <= static_cast<size_t>(cbBlock), nullptr);

    auto *out = static_cast<unsigned char *>(std::malloc(static_cast<size_t>(cbBlock)));
    if (!out) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // The block already holds offsets; the words are written little-endian
    // so that the stored form does not depend on the host.
    const int32_t header[] = {pList->blockSize, pList->count,   pList->bytesFree,
                              pList->sortMode,  pList->areaLow, pList->emptyItem};
    for (int i = 0; i < 6; ++i) {
        PutLE32(out + 4 * i, header[i]);
    }
    for (int i = 0; i < pList->count; ++i) {
        PutLE32(out + VLIBC_SZ_LIST_HEADER_BYTES + 4 * i, pList->items[i]);
    }
    std::memcpy(out + headerEnd, reinterpret_cast<const unsigned char *>(pList) + headerEnd,
                static_cast<size_t>(cbBlock) - headerEnd);
    return out;
}
