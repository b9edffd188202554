// The kernel's "/proc/devices" as any kernel writes it, with comments and
// quoted words: the major of the partitionable arrays from it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "raid/raid_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    storage::internal::RaidMdpMajorFromText(std::string_view(reinterpret_cast<const char *>(data), size));
    return 0;
}
