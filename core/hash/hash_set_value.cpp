// Setting a value: replaced in place when it fits in the old bytes, else
// stored anew in the area; a new key goes to the slot its probe finds.
#include <string>

#include "hash_int.h"
#include "vlibc/log.h"

using namespace core::internal;

namespace {

// A caller may pass strings of the table itself; a rebuild frees the block,
// so such strings are copied out first.
std::string_view Detach(const VLIBC_SZ_HASH *pHash, std::string_view text, std::string &copy)
{
    const auto *begin = reinterpret_cast<const char *>(pHash);
    const char *end = begin + AreaStart(pHash->slotCount) + pHash->areaSize;
    if (text.data() >= begin && text.data() < end) {
        copy.assign(text);
        return copy;
    }
    return text;
}

} // namespace

int vlibc::HashSetValue(VLIBC_SZ_HASH **ppHash, std::string_view key, std::string_view value)
{
    if (!ppHash || !*ppHash) {
        return -1;
    }
    std::string keyCopy, valueCopy;
    key = Detach(*ppHash, AsCString(key), keyCopy);
    value = Detach(*ppHash, AsCString(value), valueCopy);
    const int64_t cbValue = static_cast<int64_t>(value.size()) + 1;

    int slot = SlotFind(*ppHash, key);
    if (slot >= 0 && SlotHolds(*ppHash, slot, key)) {
        char *szOld = Text(*ppHash, (*ppHash)->slots[slot].value);
        if (cbValue <= static_cast<int64_t>(std::strlen(szOld)) + 1) {
            CopyText(szOld, value);
            return slot;
        }
        const VLIBC_SZ_HASH *pBefore = *ppHash;
        if (VLIBCSzHashReserve(ppHash, cbValue) < 0) {
            return -1;
        }
        VLIBC_SZ_HASH *pHash = *ppHash;
        if (pHash != pBefore) {
            slot = Lookup(pHash, key);
        }
        CopyText(Text(pHash, pHash->areaNext), value);
        pHash->slots[slot].value = pHash->areaNext;
        pHash->areaNext += static_cast<int>(cbValue);
        pHash->areaFree -= static_cast<int>(cbValue);
        return slot;
    }

    const VLIBC_SZ_HASH *pBefore = *ppHash;
    if (VLIBCSzHashReserve(ppHash, static_cast<int64_t>(key.size()) + 1 + cbValue) < 0) {
        return -1;
    }
    if (*ppHash != pBefore) {
        slot = SlotFind(*ppHash, key);
    }
    if (slot < 0) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    StorePair(*ppHash, slot, key, value);
    return slot;
}

int VLIBCSzHashSetValue(VLIBC_SZ_HASH **ppHash, const char *szKey, const char *szValue)
{
    if (!szKey || !szValue) {
        return -1;
    }
    return vlibc::HashSetValue(ppHash, szKey, szValue);
}
