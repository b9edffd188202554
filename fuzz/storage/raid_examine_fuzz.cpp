// What "mdadm -E" prints for a member of any metadata format, or anything a
// broken disk makes it print: every line through the superblock reader into
// one record, as the reader takes them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "raid/raid_int.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    RAID_SUPERBLOCK superblock{};
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        if (storage::internal::RaidSuperblockLine(text.substr(0, nl), &superblock) != 0) {
            break;
        }
        if (nl == std::string_view::npos) {
            break;
        }
        text.remove_prefix(nl + 1);
    }
    return 0;
}
