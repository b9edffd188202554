// The answer a chip's "vexa_pm_gpio" gives to a read request, as the driver
// (or a damaged or foreign driver) writes it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "ebox/ebox_int.h"
#include "fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace storage::internal;
    const std::string path = fuzz::InputFile(data, size, "vexa_pm_gpio");
    unsigned int value = 0;
    EBoxGpioAnswerRead(path.c_str(), value);

    // A value that parses reads back the same from its own text.
    if (EBoxParseGpioText(std::string_view(reinterpret_cast<const char *>(data), size), value)) {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%x", value);
        unsigned int again = ~value;
        if (!EBoxParseGpioText(text, again) || again != value) {
            __builtin_trap();
        }
    }
    return 0;
}
