// Base64 encoders: the general one and the convenience forms that use the
// process-wide buffer.
#include <cstring>

#include "vlibc/base64.h"
#include "vlibc/log.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int kStaticSize = 3072;
char gszBase64Static[kStaticSize];

// How many source bytes the encoder takes: with fStopAtNul it ends before a
// group that begins with 0 (a 0 inside a group is still encoded).
int EncodedSourceLength(const unsigned char *src, int len, int fStopAtNul)
{
    if (!fStopAtNul) {
        return len;
    }
    int n = 0;
    while (n < len && src[n] != 0) {
        n += (len - n < 3) ? len - n : 3;
    }
    return n;
}

} // namespace

char VEXAEncodingBase64Char(int iValue)
{
    return kAlphabet[iValue & 0x3F];
}

int VEXAEncodingBase64Encode(const void *pSrc, int iSrcLen, char *szDst, int iDstCap, int /*iUnused*/, int fStopAtNul)
{
    if (!pSrc || !szDst) {
        return 0;
    }
    if (iDstCap > 0) {
        std::memset(szDst, 0, static_cast<size_t>(iDstCap));
    }
    const auto *src = static_cast<const unsigned char *>(pSrc);
    const int len = EncodedSourceLength(src, iSrcLen < 0 ? 0 : iSrcLen, fStopAtNul);
    int out = 0;
    for (int in = 0; in < len; in += 3) {
        // Four characters and the NUL that ends the text.
        if (iDstCap - out < 5) {
            break;
        }
        const int rest = len - in;
        const unsigned b0 = src[in];
        const unsigned b1 = rest > 1 ? src[in + 1] : 0;
        const unsigned b2 = rest > 2 ? src[in + 2] : 0;
        szDst[out++] = VEXAEncodingBase64Char(static_cast<int>(b0 >> 2));
        szDst[out++] = VEXAEncodingBase64Char(static_cast<int>((b0 << 4) | (b1 >> 4)));
        szDst[out++] = rest > 1 ? VEXAEncodingBase64Char(static_cast<int>((b1 << 2) | (b2 >> 6))) : '=';
        szDst[out++] = rest > 2 ? VEXAEncodingBase64Char(static_cast<int>(b2)) : '=';
    }
    return 1;
}

char *VEXAEncodingBase64EncodeStatic(const void *pSrc, int iSrcLen, int fStopAtNul)
{
    if (!pSrc) {
        return nullptr;
    }
    const int len =
        EncodedSourceLength(static_cast<const unsigned char *>(pSrc), iSrcLen < 0 ? 0 : iSrcLen, fStopAtNul);
    // A cut encoding would decode to a shorter value without any sign of
    // the loss, so a value that does not fit is refused instead.
    if (len > (kStaticSize - 1) / 4 * 3) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return nullptr;
    }
    if (!VEXAEncodingBase64Encode(pSrc, len, gszBase64Static, kStaticSize, 0, fStopAtNul)) {
        return nullptr;
    }
    return gszBase64Static;
}

char *VEXAEncodingBase64EncodeStr(const char *szSrc, int iSrcLen)
{
    return VEXAEncodingBase64EncodeStatic(szSrc, iSrcLen, 1);
}

char *VEXAEncodingBase64EncodeBuf(const void *pSrc, int iSrcLen)
{
    return VEXAEncodingBase64EncodeStatic(pSrc, iSrcLen, 0);
}
