// Volume references as the space map gives them, turned into the target
// name and device of a snapshot origin: both or neither, the device the
// name's node, the name "vol" with a number of 1 or more and "-origin".
//
// Input: the reference (up to a newline).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "vexa/snaporigin.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const std::string reference = in.Line(512);
    char *name = VEXASpaceSnapOriginNameGet(reference.c_str());
    char *path = VEXASpaceSnapOriginPathGet(reference.c_str());
    if ((name == nullptr) != (path == nullptr)) {
        std::abort();
    }
    if (name) {
        if (std::string("/dev/mapper/") + name != path) {
            std::abort();
        }
        char *end = nullptr;
        if (std::strncmp(name, "vol", 3) != 0 || std::strtol(name + 3, &end, 10) < 1 ||
            std::strcmp(end, "-origin") != 0) {
            std::abort();
        }
    }
    VEXASpaceSnapOriginStrFree(name);
    VEXASpaceSnapOriginStrFree(path);
    return 0;
}
