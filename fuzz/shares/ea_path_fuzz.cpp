// Paths of the @eaDir store and AppleDouble companions from any file path
// and stream name a file service hands over: every form, buffers of exact
// sizes (a write past one is caught), and the short names of flat streams.
//
// Input: the path, a NUL, the stream name; the first byte picks the buffer
// size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vexa/ea.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string input(reinterpret_cast<const char *>(data) + 1, size - 1);
    const size_t nul = input.find('\0');
    const std::string path = input.substr(0, nul);
    // The stream name is a C string: it ends at its own first NUL.
    const std::string stream = nul == std::string::npos ? "s" : std::string(input.c_str() + nul + 1);
    const int sizes[] = {1 + data[0] * 16, 4096};
    for (int cb : sizes) {
        std::vector<char> buf(static_cast<size_t>(cb));
        for (int form : {0, 1, 2}) {
            if (VEXAEAPath(form, path.c_str(), stream.c_str(), buf.data(), cb, VEXA_EA_STORE_EADIR) == 0) {
                const size_t len = std::strlen(buf.data());
                if (len + 1 > buf.size() || len > 4095) {
                    std::abort();
                }
                // A flat stream's name is cut to the short-name limit.
                if (form == 1) {
                    const std::string got(buf.data());
                    const size_t at = got.size() - stream.size() - 1;
                    const size_t slash = got.rfind('/', at);
                    if (got[at] != '@' || slash == std::string::npos || at - slash - 1 > VEXA_EA_SHORT_NAME_MAX) {
                        std::abort();
                    }
                }
            }
            VEXAEADirPath(form, path.c_str(), buf.data(), cb);
        }
        VEXAEAPath(0, path.c_str(), stream.c_str(), buf.data(), cb, VEXA_EA_STORE_APPLEDOUBLE);
    }
    return 0;
}
