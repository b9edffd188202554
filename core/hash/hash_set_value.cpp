// Setting a value: replaced in place when it fits in the old bytes, else
// stored anew in the area; a new key goes to the slot its probe finds.
#include <string>

#include "hash_int.h"
#include "vlibc/log.h"

using namespace core::internal;

namespace {

// A caller may pass strings of the table itself; a rebuild frees the block,
// so such strings are copied out first.
const char *Detach(const VLIBC_SZ_HASH *pHash, const char *sz, std::string &copy)
{
    const auto *begin = reinterpret_cast<const char *>(pHash);
    const char *end = begin + AreaStart(pHash->slotCount) + pHash->areaSize;
    if (sz >= begin && sz < end) {
        copy = sz;
        return copy.c_str();
    }
    return sz;
}

} // namespace

int VLIBCSzHashSetValue(VLIBC_SZ_HASH **ppHash, const char *szKey, const char *szValue)
{
    if (!ppHash || !*ppHash || !szKey || !szValue) {
        return -1;
    }
    std::string keyCopy, valueCopy;
    szKey = Detach(*ppHash, szKey, keyCopy);
    szValue = Detach(*ppHash, szValue, valueCopy);
    const int64_t cbValue = static_cast<int64_t>(std::strlen(szValue)) + 1;

    int slot = VLIBCSzHashSlotFind(*ppHash, szKey);
    if (slot >= 0 && SlotHolds(*ppHash, slot, szKey)) {
        char *szOld = Text(*ppHash, (*ppHash)->slots[slot].value);
        if (cbValue <= static_cast<int64_t>(std::strlen(szOld)) + 1) {
            std::memcpy(szOld, szValue, static_cast<size_t>(cbValue));
            return slot;
        }
        const VLIBC_SZ_HASH *pBefore = *ppHash;
        if (VLIBCSzHashReserve(ppHash, cbValue) < 0) {
            return -1;
        }
        VLIBC_SZ_HASH *pHash = *ppHash;
        if (pHash != pBefore) {
            slot = VLIBCSzHashLookup(pHash, szKey);
        }
        std::memcpy(Text(pHash, pHash->areaNext), szValue, static_cast<size_t>(cbValue));
        pHash->slots[slot].value = pHash->areaNext;
        pHash->areaNext += static_cast<int>(cbValue);
        pHash->areaFree -= static_cast<int>(cbValue);
        return slot;
    }

    const VLIBC_SZ_HASH *pBefore = *ppHash;
    if (VLIBCSzHashReserve(ppHash, static_cast<int64_t>(std::strlen(szKey)) + 1 + cbValue) < 0) {
        return -1;
    }
    if (*ppHash != pBefore) {
        slot = VLIBCSzHashSlotFind(*ppHash, szKey);
    }
    if (slot < 0) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    VLIBCSzHashStorePair(*ppHash, slot, szKey, szValue);
    return slot;
}
