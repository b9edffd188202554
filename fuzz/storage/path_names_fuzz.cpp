// Volume and disk paths as configuration, shares and callers give them:
// the volume number and kind, the volume root, and the partition number cut
// off a disk path, each into buffers of the capacity the input chooses.
//
// Input: one byte of capacity, then the path (up to a newline).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_scratch.h"
#include "vexa/disk.h"
#include "vexa/volume.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const int capacity = 1 + in.Byte() % 64;
    const std::string path = in.Line(512);

    VOL_PATH_NUM num{};
    VEXAVolumePathParse(path.c_str(), &num);
    VOL_PATH_INFO info{};
    if (VEXAVolumeRootPathParse(path.c_str(), &info) == 0 &&
        strnlen(info.root, sizeof(info.root)) == sizeof(info.root)) {
        std::abort(); // the root must end inside its field
    }

    // Exactly the capacity asked for, so that a write past it is seen.
    std::vector<char> name(static_cast<size_t>(capacity));
    const int part = VEXADiskPartitionNumGet(path.c_str(), name.data(), capacity);
    if (part >= 0 && strnlen(name.data(), name.size()) == name.size()) {
        std::abort();
    }
    std::vector<char> disk(static_cast<size_t>(capacity));
    if (VEXADiskPartitionNumRemove(path.c_str(), disk.data(), capacity) == 0 &&
        strnlen(disk.data(), disk.size()) == disk.size()) {
        std::abort();
    }
    return 0;
}
