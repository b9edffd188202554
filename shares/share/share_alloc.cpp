// A share record in one block: the header, then its strings.
#include <cstdlib>
#include <cstring>

#include "share_int.h"

namespace {

const char *OrEmpty(const char *sz)
{
    return sz ? sz : "";
}

} // namespace

VEXA_SHARE *VEXAShareAlloc(const VEXA_SHARE *pShare)
{
    VLIBC_CHECK_ARG(((void *)0) != pShare, nullptr);
    VLIBC_CHECK_ARG(((void *)0) != pShare->szName, nullptr);
    VLIBC_CHECK_ARG(((void *)0) != pShare->szPath, nullptr);
    VLIBC_CHECK_ARG(0 <= pShare->browseable, nullptr);
    VLIBC_CHECK_ARG(0 <= pShare->ftpFlags, nullptr);
    if (VEXAShareNameIsValid(pShare->szName) != 1) {
        VLIBC_ERR(VEXA_ERR_SHARE_NAME_INVALID);
        return nullptr;
    }
    if (pShare->szPath[0] != '/') {
        VLIBC_ERR(VEXA_ERR_SHARE_PATH_NOT_ABSOLUTE);
        return nullptr;
    }

    VEXA_SHARE copy = *pShare;
    copy.version = shares::internal::kShareRecordVersion;
    copy.cbPacked = shares::internal::SharePackedLength(copy);
    if (copy.cbPacked == 0) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    // The block holds at least the packed length beyond the header: the
    // strings need less, and a reading call that reuses the record takes
    // cbPacked as the room it has.
    const size_t cbBlock = sizeof(VEXA_SHARE) + copy.cbPacked;
    auto *block = static_cast<char *>(std::calloc(1, cbBlock));
    if (!block) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    auto *share = reinterpret_cast<VEXA_SHARE *>(block);
    *share = copy;

    // From the end of the block backwards, the name last; empty strings
    // point at the block's last byte, which stays zero.
    char *const last = block + cbBlock - 1;
    char *at = block + cbBlock;
    auto place = [&](const char *sz) -> char * {
        const size_t len = std::strlen(OrEmpty(sz));
        if (len == 0) {
            return last;
        }
        at -= len + 1;
        std::memcpy(at, sz, len + 1);
        return at;
    };
    share->szName = place(pShare->szName);
    share->szComment = place(pShare->szComment);
    share->szPath = place(pShare->szPath);
    share->szInvalidUsers = place(pShare->szInvalidUsers);
    share->szWriteList = place(pShare->szWriteList);
    share->szReadList = place(pShare->szReadList);
    return share;
}

void VEXAShareFree(VEXA_SHARE *pShare)
{
    std::free(pShare);
}
