// LV and VG names as the space map and callers give them to the deletion:
// a name the check lets through must stay one path component and keep the
// device-mapper name one name (its dashes doubled, nothing else changed).
//
// Input: the VG name, a newline, then the LV name.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "storage/delete/delete_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const std::string vg = in.Line(256);
    const std::string lv = in.Line(256);
    for (const std::string *name : {&vg, &lv}) {
        if (storage::internal::LvmNameIsValid(*name) &&
            (name->find('/') != std::string::npos || *name == ".." || name->front() == '-' ||
             name->find_first_of(" \t\n;$`'\"\\*?") != std::string::npos)) {
            std::abort();
        }
    }
    const std::string dm = storage::internal::LvDmName(vg, lv);
    std::size_t dashes = 0;
    for (const char c : vg + lv) {
        dashes += c == '-';
    }
    if (dm.size() != vg.size() + lv.size() + 1 + dashes) {
        std::abort();
    }
    return 0;
}
