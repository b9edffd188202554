// Base64 decoder: decodes as far as the text is valid and reports whether
// all of it was.
#include <array>

#include "vlibc/base64.h"

namespace {

constexpr int kInvalid = -1;

std::array<int, 256> MakeDecodeTable()
{
    std::array<int, 256> table{};
    for (int &v : table) {
        v = kInvalid;
    }
    for (int v = 0; v < 64; ++v) {
        table[static_cast<unsigned char>(VEXAEncodingBase64Char(v))] = v;
    }
    return table;
}

} // namespace

int VEXAEncodingBase64Decode(const char *szSrc, int iSrcLen, void *pDst, int *piDstCap)
{
    if (!szSrc || !pDst || !piDstCap) {
        return 0;
    }
    static const std::array<int, 256> table = MakeDecodeTable();
    const auto *src = reinterpret_cast<const unsigned char *>(szSrc);
    auto *dst = static_cast<unsigned char *>(pDst);
    const int len = iSrcLen < 0 ? 0 : iSrcLen;
    const int cap = *piDstCap;
    int out = 0;
    // Only whole groups of four count as consumed: a short or broken group
    // still gives the bytes it holds, but the result then says so.
    int consumed = 0;
    while (len - consumed >= 2) {
        const unsigned char *g = src + consumed;
        const int rest = len - consumed;
        const int a = table[g[0]];
        const int b = table[g[1]];
        if (a == kInvalid || b == kInvalid || out >= cap) {
            break;
        }
        dst[out++] = static_cast<unsigned char>((a << 2) | (b >> 4));
        if (rest == 2) {
            break;
        }
        if (g[2] == '=') {
            if (rest == 4 && g[3] == '=') {
                consumed += 4;
            }
            break;
        }
        const int c = table[g[2]];
        if (c == kInvalid || out >= cap) {
            break;
        }
        dst[out++] = static_cast<unsigned char>((b << 4) | (c >> 2));
        if (rest == 3) {
            break;
        }
        if (g[3] == '=') {
            if (rest == 4) {
                consumed += 4;
            }
            break;
        }
        const int d = table[g[3]];
        if (d == kInvalid || out >= cap) {
            break;
        }
        dst[out++] = static_cast<unsigned char>((c << 6) | d);
        consumed += 4;
    }
    *piDstCap = out;
    return consumed == len ? 1 : 0;
}
