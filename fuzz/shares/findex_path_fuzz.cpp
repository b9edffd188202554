// Paths handed to the file-index queue by the components that change files:
// made absolute, judged indexable or not, and placed in a share's recycle
// bin or not.
//
// Input: a share path, a NUL, the path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vexa/index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t nul = input.find('\0');
    const std::string share = input.substr(0, nul);
    std::string path = nul == std::string::npos ? share : input.substr(nul + 1);
    path = path.substr(0, path.find('\0'));
    FindexIsIndexablePath(path.c_str());
    FindexIsRecyclePath(share.c_str(), path.c_str());
    if (char *real = FindexRealPathGet(path.c_str())) {
        if (real[0] != '/') {
            std::abort();
        }
        FindexIsIndexablePath(real);
        std::free(real);
    }
    return 0;
}
