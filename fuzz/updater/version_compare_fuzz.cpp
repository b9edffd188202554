// Dotted version texts ("4.3", "2.beta", "1.10.rc") compared.
//
// Input: the two texts, one a line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "updt/analysis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const std::string a = in.Line(256);
    const std::string b = in.Line(256);
    const int ab = UPDTVersionStrCompare(a.c_str(), b.c_str());
    const int ba = UPDTVersionStrCompare(b.c_str(), a.c_str());
    // An order: the same verdict both ways, and every text equals itself.
    if (ab < -1 || ab > 1 || ab != -ba || UPDTVersionStrCompare(a.c_str(), a.c_str()) != 0) {
        std::abort();
    }
    return 0;
}
