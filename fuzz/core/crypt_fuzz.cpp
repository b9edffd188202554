// The scrambler's reverse on settings text other programs wrote: any text
// given to VLIBCryptSzDecrypt, and the byte machine undoing itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vlibc/scrambler.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const size_t len = std::strlen(text.c_str());
    for (size_t cap : {size_t{1}, len / 2 + 1, (len + 3) / 4 * 3 + 1}) {
        std::vector<char> plain(cap);
        VLIBCryptSzDecrypt(text.c_str(), plain.data(), static_cast<int>(cap));
    }

    // The machine is its own inverse on any bytes.
    const int n = static_cast<int>(size);
    std::vector<unsigned char> once(size + 1), twice(size + 1);
    int cbOnce = static_cast<int>(once.size());
    int cbTwice = static_cast<int>(twice.size());
    if (VEXABufCrypt(text.data(), n, once.data(), &cbOnce) != 0 ||
        VEXABufCrypt(once.data(), n, twice.data(), &cbTwice) != 0 || cbTwice != n ||
        std::memcmp(twice.data(), text.data(), size) != 0) {
        std::abort();
    }

    // A scrambled text comes back as it was.
    std::vector<char> scrambled((len + 2) / 3 * 4 + 1);
    std::vector<char> back(len + 4);
    if (!VLIBCryptSzEncrypt(text.c_str(), scrambled.data(), static_cast<int>(scrambled.size())) ||
        !VLIBCryptSzDecrypt(scrambled.data(), back.data(), static_cast<int>(back.size())) ||
        std::strcmp(back.data(), text.c_str()) != 0) {
        std::abort();
    }
    return 0;
}
