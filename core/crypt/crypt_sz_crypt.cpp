// Scrambled text as Base64, for passwords kept in configuration files.
#include <cstdlib>
#include <cstring>

#include "vlibc/base64.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/scrambler.h"

// Scrambles into a heap buffer, then encodes that into the caller's buffer. Returns szEncrypted,
// or null if a check, the allocation or the scrambling fails.
char *VLIBCryptSzEncrypt(const char *szPlain, char *szEncrypted, int iCap)
{
    VLIBC_CHECK_ARG(((void *)0) != szPlain, nullptr);
    VLIBC_CHECK_ARG(NULL != szEncrypted, nullptr);
    const size_t len = std::strlen(szPlain);
    // Each started group of 3 bytes takes 4 characters, plus the NUL: 5 bytes need (5 + 2) / 3 * 4
    // + 1 = 9.
    if (iCap < 0 || (len + 2) / 3 * 4 + 1 > static_cast<size_t>(iCap)) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return nullptr;
    }
    // The extra byte keeps the request above zero for an empty text, where calloc may return null.
    const vlibc::UniqueMalloc<unsigned char> scrambled(static_cast<unsigned char *>(std::calloc(len + 1, 1)));
    if (!scrambled) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    int cb = static_cast<int>(len + 1);
    if (VEXABufCrypt(szPlain, static_cast<int>(len), scrambled.get(), &cb) != 0) {
        return nullptr;
    }
    // Scrambled bytes may be 0: the whole length is encoded, or a secret
    // would be cut at its first 0.
    VEXAEncodingBase64Encode(scrambled.get(), cb, szEncrypted, iCap, 0, 0);
    return szEncrypted;
}

char *VLIBCryptSzDecrypt(const char *szEncrypted, char *szPlain, int iCap)
{
    VLIBC_CHECK_ARG(((void *)0) != szEncrypted, nullptr);
    VLIBC_CHECK_ARG(NULL != szPlain, nullptr);
    const size_t len = std::strlen(szEncrypted);
    // Bound taken from the text length, padding included: 8 characters need 11 / 4 * 3 + 1 = 7.
    if (iCap < 0 || (len + 3) / 4 * 3 + 1 > static_cast<size_t>(iCap)) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return nullptr;
    }
    const vlibc::UniqueMalloc<unsigned char> decoded(static_cast<unsigned char *>(std::calloc(len + 1, 1)));
    if (!decoded) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    int cb = static_cast<int>(len + 1);
    // The decoder stores bytes even when it fails: "QUI" gives 2 bytes but returns 0, as a short
    // group is not consumed, and is refused here.
    if (!VEXAEncodingBase64Decode(szEncrypted, static_cast<int>(len), decoded.get(), &cb)) {
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return nullptr;
    }
    int cap = iCap;
    if (VEXABufCrypt(decoded.get(), cb, szPlain, &cap) != 0) {
        return nullptr;
    }
    return szPlain;
}
