// A stored password scrambled into a buffer that must also hold its NUL.
#include <cstring>

#include "step_int.h"
#include "vexa/migration_step.h"
#include "vlibc/scrambler.h"

int StrCryptCheckLen(const char *szSrc, char *szDst, int cbDst)
{
    if (!szSrc || !szDst) {
        return -1;
    }
    const size_t len = std::strlen(szSrc);
    if (cbDst <= 0 || len >= static_cast<size_t>(cbDst)) {
        MIGRATION_LOG("iLen is not enough!!!");
        return -1;
    }
    // The scrambler zeroes the whole buffer before it writes the text's
    // bytes, so the text shorter than the buffer comes out terminated.
    int cbOut = cbDst;
    return VEXABufCrypt(szSrc, static_cast<int>(len), szDst, &cbOut);
}
