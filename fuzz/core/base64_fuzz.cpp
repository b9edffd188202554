// Base64 text from configuration files: decoded with destinations of every
// size, and bytes encoded and decoded back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vlibc/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The text as a caller holds it: a C string, and its length counted.
    const std::string text(reinterpret_cast<const char *>(data), size);
    const int len = static_cast<int>(std::strlen(text.c_str()));
    for (int cap : {0, 1, 2, 3, len / 2, len, len + 3}) {
        std::vector<unsigned char> out(static_cast<size_t>(cap) + 1);
        int written = cap;
        VEXAEncodingBase64Decode(text.c_str(), len, out.data(), &written);
        if (written < 0 || written > cap) {
            std::abort();
        }
    }

    // Any bytes come back from their encoding whole.
    const int src = static_cast<int>(std::min<size_t>(size, 600));
    std::vector<char> encoded(static_cast<size_t>((src + 2) / 3 * 4 + 1));
    if (VEXAEncodingBase64Encode(data, src, encoded.data(), static_cast<int>(encoded.size()), 0, 0) != 1) {
        std::abort();
    }
    std::vector<unsigned char> decoded(static_cast<size_t>(src) + 1);
    int got = static_cast<int>(decoded.size());
    if (VEXAEncodingBase64Decode(encoded.data(), static_cast<int>(std::strlen(encoded.data())), decoded.data(), &got) !=
            1 ||
        got != src || std::memcmp(decoded.data(), data, static_cast<size_t>(src)) != 0) {
        std::abort();
    }
    VEXAEncodingBase64EncodeStatic(data, src, 1);
    return 0;
}
