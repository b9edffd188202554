// The size a volume being made asks of its array: the marker "/tmp/volume.N"
// says N GiB.
#include <glob.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "raid_int.h"

int VEXARaidVolumeMarkerSizeGet(uint64_t *pSizeKiB)
{
    if (!pSizeKiB) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return 0;
    }
    *pSizeKiB = 0;
    glob_t found{};
    const vlibc::Owned<glob_t, globfree> foundOwner(&found);
    if (glob("/tmp/volume.*", 0, nullptr, &found) != 0) {
        return 0;
    }
    for (std::size_t i = 0; i < found.gl_pathc; ++i) {
        const char *path = found.gl_pathv[i];
        // Anyone may write under "/tmp": only root's own marker counts.
        if (!storage::internal::RaidRootRegularFile(path)) {
            continue;
        }
        const char *number = std::strrchr(path, '.') + 1;
        char *end = nullptr;
        errno = 0;
        const unsigned long long gib = std::strtoull(number, &end, 10);
        if (!std::isdigit(static_cast<unsigned char>(*number)) || *end != '\0' || errno != 0 ||
            gib > (UINT64_MAX >> 20)) {
            continue;
        }
        *pSizeKiB = static_cast<uint64_t>(gib) << 20;
        return 1;
    }
    return 0;
}
