// printf into growable heap buffers: one pass formats into the buffer's
// size, and a result that did not fit grows the buffer for the next pass.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "vlibc/log.h"
#include "vlibc/str.h"

namespace {

// Formats printf-style text into a heap block that grows to fit. VLIBCStrGet starts a new block
// and VLIBCStrSet can reuse the caller's; both go through FormatUntilFits, which repeats
// VLIBCStrVFormat while it returns 1. The resulting text is the caller's to release with
// VLIBCStrFree.
constexpr size_t kFirstBuffer = 256;

// Passes until the text fits: the buffer, or NULL with the buffer freed.
char *FormatUntilFits(char *szBuf, size_t *pcbAlloc, int *pcchLen, const char *format, va_list args)
{
    int pass;
    do {
        va_list copy;
        // vsnprintf uses up the va_list it is given, so each pass needs a fresh copy of args.
        va_copy(copy, args);
        pass = VLIBCStrVFormat(&szBuf, pcbAlloc, pcchLen, format, copy);
        va_end(copy);
    } while (pass == 1);
    return pass == 0 ? szBuf : nullptr;
}

} // namespace

int VLIBCStrVFormat(char **pszNew, size_t *pcbAlloc, int *pcchLen, const char *format, va_list args)
{
    VLIBC_CHECK_ARG(((void *)0) != pszNew, -1);
    VLIBC_CHECK_ARG(((void *)0) != *pszNew, -1);
    VLIBC_CHECK_ARG(((void *)0) != pcbAlloc, -1);
    VLIBC_CHECK_ARG(0 != *pcbAlloc, -1);
    VLIBC_CHECK_ARG(NULL != format, -1);

    const int cch = std::vsnprintf(*pszNew, *pcbAlloc, format, args);
    if (cch < 0) {
        VLIBC_ERR(VLIBC_ERR_FORMAT);
        std::free(*pszNew);
        *pszNew = nullptr;
        return -1;
    }
    if (pcchLen) {
        *pcchLen = cch;
    }
    // cch leaves out the terminator: 255 characters fit a block of 256, but 256 characters do not
    // and grow it to 257.
    if (static_cast<size_t>(cch) < *pcbAlloc) {
        return 0;
    }
    *pszNew = static_cast<char *>(VLIBCReallocOrFree(*pszNew, static_cast<size_t>(cch) + 1));
    if (!*pszNew) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    *pcbAlloc = static_cast<size_t>(cch) + 1;
    // The block is large enough now but still holds the cut-off text, so the caller must format
    // again.
    return 1;
}

char *VLIBCStrGet(const char *format, ...)
{
    VLIBC_CHECK_ARG(((void *)0) != format, nullptr);
    size_t cbAlloc = kFirstBuffer;
    char *szBuf = static_cast<char *>(std::malloc(cbAlloc));
    if (!szBuf) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    va_list args;
    va_start(args, format);
    szBuf = FormatUntilFits(szBuf, &cbAlloc, nullptr, format, args);
    va_end(args);
    return szBuf;
}

// The block may move, or be freed when formatting or growing fails, so the caller must go on with
// the returned pointer and drop szBuf.
char *VLIBCStrSet(char *szBuf, size_t *pcbAlloc, int *pcchLen, const char *format, ...)
{
    // A caller's buffer without its size cannot be grown safely.
    if (szBuf && !pcbAlloc) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return nullptr;
    }
    size_t cbAlloc = szBuf ? *pcbAlloc : kFirstBuffer;
    if (!szBuf) {
        szBuf = static_cast<char *>(std::malloc(cbAlloc));
        if (!szBuf) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return nullptr;
        }
    }
    va_list args;
    va_start(args, format);
    char *szResult = FormatUntilFits(szBuf, &cbAlloc, pcchLen, format, args);
    va_end(args);
    if (szResult && pcbAlloc) {
        *pcbAlloc = cbAlloc;
    }
    return szResult;
}

void VLIBCStrFree(char *sz)
{
    std::free(sz);
}
