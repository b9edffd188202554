// The rotor machine: its table set-up and the password instance, whose
// tables are built afresh at every call.
#include <crypt.h>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "crypt_int.h"
#include "vlibc/log.h"
#include "vlibc/scrambler.h"

using namespace core::internal;

namespace {

// Signed 32-bit arithmetic that wraps, as the set-up is defined.
int32_t Wrap(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

} // namespace

int VEXABufCryptTableInit(Rotor *pRotor, RotorInstance instance)
{
    std::memset(pRotor, 0, sizeof(*pRotor));
    char key[13] = {};
    const KeyMaterial material = ScramblerKeyMaterial(instance);
    const char *hashed = crypt(material.phrase.c_str(), material.salt.c_str());
    // libxcrypt answers a salt it refuses with a short text beginning with
    // '*' (or NULL); tables from that would be the same for every setting.
    if (!hashed || hashed[0] == '*' || std::strlen(hashed) < 12) {
        VLIBC_LOG("crypt refused the scrambler key material.");
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    std::snprintf(key, sizeof(key), "%s", hashed);

    int32_t seed = 0;
    for (int i = 0; i < 13; ++i) {
        seed = Wrap(static_cast<int64_t>(seed) * static_cast<signed char>(key[i]) + i);
    }
    for (int i = 0; i < 256; ++i) {
        pRotor->t1[i] = static_cast<unsigned char>(i);
    }
    for (int i = 0; i < 256; ++i) {
        const int k = 255 - i;
        seed = Wrap(static_cast<int64_t>(seed) * 5 + static_cast<signed char>(key[i % 13]));
        const int32_t r = seed % 65521;
        const int ic = (r & 0xFF) % (k + 1);
        const unsigned char tmp = pRotor->t1[k];
        pRotor->t1[k] = pRotor->t1[ic];
        pRotor->t1[ic] = tmp;
        if (pRotor->t3[k] != 0) {
            continue;
        }
        // Unpaired positions below k are always an odd number here (k itself
        // is one of an even count), so k > 0 and the search ends.
        int p = ((r >> 8) & 0xFF) % k;
        while (pRotor->t3[p] != 0) {
            p = (p + 1) % k;
        }
        pRotor->t3[k] = static_cast<unsigned char>(p);
        pRotor->t3[p] = static_cast<unsigned char>(k);
    }
    for (int i = 0; i < 256; ++i) {
        pRotor->t2[pRotor->t1[i]] = static_cast<unsigned char>(i);
    }
    for (int i = 0; i < 256; ++i) {
        pRotor->t4[i] = pRotor->t2[pRotor->t3[pRotor->t1[i]]];
    }
    return 0;
}

void core::internal::RotorPass(const Rotor *pRotor, const unsigned char *pSrc, size_t cbLen, unsigned char *pDst)
{
    // Byte i meets the rotor at position i % 256 and the reflector turned
    // i / 256 times. Before its first turn the three lookups are the one of
    // t4: every stored record of a share or an account is that short.
    const size_t cbFirst = cbLen < 256 ? cbLen : 256;
    for (size_t i = 0; i < cbFirst; ++i) {
        pDst[i] = static_cast<unsigned char>(pRotor->t4[(pSrc[i] + i) & 0xFF] - i);
    }
    for (size_t i = cbFirst; i < cbLen; ++i) {
        const unsigned pos = static_cast<unsigned>(i & 0xFF);
        const unsigned turn = static_cast<unsigned>((i >> 8) & 0xFF);
        const unsigned a = pRotor->t1[(pSrc[i] + pos) & 0xFF];
        const unsigned b = pRotor->t3[(a + turn) & 0xFF];
        const unsigned c = pRotor->t2[(b - turn) & 0xFF];
        pDst[i] = static_cast<unsigned char>((c - pos) & 0xFF);
    }
}

int VEXABufCrypt(const void *pSrc, int iLen, void *pDst, int *piDstLen)
{
    if (!pSrc || !pDst || !piDstLen || iLen < 0) {
        VLIBC_LOG_FILE_FN("wrong parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    if (*piDstLen < iLen) {
        VLIBC_LOG_FILE_FN("iLen is not enough!!");
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    Rotor rotor;
    if (VEXABufCryptTableInit(&rotor, kPasswordRotor) != 0) {
        return -1;
    }
    // The pass reads each byte before it writes it, so a caller may scramble
    // in place; only the capacity beyond the length is zeroed.
    auto *dst = static_cast<unsigned char *>(pDst);
    RotorPass(&rotor, static_cast<const unsigned char *>(pSrc), static_cast<size_t>(iLen), dst);
    std::memset(dst + iLen, 0, static_cast<size_t>(*piDstLen - iLen));
    *piDstLen = iLen;
    return 0;
}

int VEXABufEncrypt(const void *pSrc, int iLen, void *pDst, int *piDstLen)
{
    return VEXABufCrypt(pSrc, iLen, pDst, piDstLen);
}

int VEXABufDecrypt(const void *pSrc, int iLen, void *pDst, int *piDstLen)
{
    return VEXABufCrypt(pSrc, iLen, pDst, piDstLen);
}
