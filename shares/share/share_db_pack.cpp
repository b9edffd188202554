// The database value of a share: thirteen NUL-terminated texts back to back.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "share_int.h"

void *VEXAShareDBPack(const VEXA_SHARE *pShare)
{
    VLIBC_CHECK_ARG(((void *)0) != pShare, nullptr);
    VLIBC_CHECK_ARG(((void *)0) != pShare->szName, nullptr);
    VLIBC_CHECK_ARG(((void *)0) != pShare->szPath, nullptr);
    // The caller stores cbPacked bytes: a record whose strings changed
    // since its length was counted would be stored cut or overrun.
    VLIBC_CHECK_ARG(shares::internal::SharePackedLength(*pShare) == pShare->cbPacked, nullptr);

    const size_t cbValue = pShare->cbPacked;
    auto *value = static_cast<char *>(std::calloc(1, cbValue));
    if (!value) {
        VLIBC_LOG("errno=%d/%m, malloc failed.\n", errno);
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    size_t at = 0;
    auto text = [&](const char *sz) {
        const size_t len = sz ? std::strlen(sz) : 0;
        std::memcpy(value + at, sz ? sz : "", len);
        at += len + 1;
    };
    auto number = [&](auto v) {
        // In decimal, as "%d" and "%u" write them; the length was counted
        // from the same numbers, so this always fits. A database of many
        // shares packs every one of them.
        const auto written = std::to_chars(value + at, value + cbValue, v).ptr;
        at = static_cast<size_t>(written - value) + 1;
    };
    text(pShare->szName);
    text(shares::internal::kShareValueTag);
    text(pShare->szComment);
    text(pShare->szPath);
    text(pShare->szInvalidUsers);
    text(pShare->szWriteList);
    text(pShare->szReadList);
    number(pShare->version);
    number(pShare->browseable);
    number(pShare->ftpFlags);
    number(pShare->status);
    number(pShare->cbPacked);
    number(pShare->keyLength);
    return value;
}
