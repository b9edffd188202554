// DDNS configuration files as the DDNS client and older releases left them,
// read from a file in memory.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "vexa/ddns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz::MemoryFile(data, size);
    VEXA_DDNS_SECTION *list = nullptr;
    if (VEXADDNSEnumSection(path.c_str(), &list) > 0) {
        VEXADDNSSectionFree(list);
    }
    return 0;
}
