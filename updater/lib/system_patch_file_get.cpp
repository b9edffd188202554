// The names of the system patch files, as a table of fixed-size names.
#include <algorithm>
#include <cstring>

#include "updt/boot.h"
#include "vlibc/log.h"

namespace {

constexpr char kNames[VEXA_SYSTEM_PATCH_FILES][VEXA_SYSTEM_PATCH_NAME_SIZE] = {"zImage", "rd.bin", "updater",
                                                                               "VERSION"};

} // namespace

int VEXASystemPatchFileGet(char *pBuf, int cbBuf, int *piCount)
{
    if (pBuf == nullptr || piCount == nullptr || cbBuf <= 0) {
        VLIBC_LOG("parameter cannot be NULL");
        return -1;
    }
    const std::size_t cb = std::min<std::size_t>(static_cast<std::size_t>(cbBuf), sizeof(kNames));
    std::memcpy(pBuf, kNames, cb);
    // Only whole names count: a caller sizing its buffer for fewer names
    // must not be told of more than it received.
    *piCount = static_cast<int>(cb / VEXA_SYSTEM_PATCH_NAME_SIZE);
    return 0;
}
