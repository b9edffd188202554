// A finished table copied into a block only as large as what it holds.
#include <cstdlib>
#include <cstring>

#include "hash_int.h"
#include "vlibc/log.h"

using namespace core::internal;

namespace vlibc {

VLIBC_SZ_HASH *HashFitted(const VLIBC_SZ_HASH *pHash)
{
    VLIBC_CHECK_ARG(((void *)0) != pHash, nullptr);
    // Every offset of the table points below the next free byte: a value
    // replaced by a longer one leaves its old bytes behind it, never after.
    const auto cbUsed = static_cast<size_t>(pHash->areaNext);
    auto *pFitted = static_cast<VLIBC_SZ_HASH *>(std::malloc(cbUsed));
    if (!pFitted) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    std::memcpy(pFitted, pHash, cbUsed);
    pFitted->areaSize = pHash->areaNext - static_cast<int>(AreaStart(pHash->slotCount));
    pFitted->areaFree = 0;
    return pFitted;
}

} // namespace vlibc
