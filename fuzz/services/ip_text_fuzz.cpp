// IPv4 address texts from the network settings and callers split into
// their four parts.
//
// Input: the text (up to a newline).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "vexa/net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const std::string text = in.Line(256);
    int parts[4] = {};
    const int got = VLIBNetSepIP(text.c_str(), parts);
    if (got < 0 || got > 4) {
        std::abort();
    }
    return 0;
}
