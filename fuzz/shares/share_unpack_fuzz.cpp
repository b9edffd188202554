// Stored share values as other programs, older releases or a damaged file
// left them in the share database.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vexa/share.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // An exact heap copy: a read past the value's end is caught.
    std::vector<uint8_t> value(data, data + size);
    VEXA_SHARE *share = nullptr;
    if (VEXAShareDBUnPack(value.empty() ? "" : static_cast<const void *>(value.data()), value.size(), &share) != 0) {
        if (share) {
            std::abort(); // a refused value leaves no record behind
        }
        return 0;
    }
    if (share->cbPacked != size) {
        std::abort();
    }
    // The record is used as the rest of the system uses a stored one.
    int bit = 0;
    VEXAShareIsEncryptedGet(share, &bit);
    VEXAShareDBEnumTypeMatched(share, VEXA_SHARE_TYPE_ALL);
    VEXAShareLocTypeGet(share->szPath);
    VEXAShareIsGlusterShare(share);
    char path[256];
    VEXAShareEncryptionPathGet(share->szPath, path, sizeof(path));
    VEXAShareNamePathGet(share->szPath, path, sizeof(path));
    for (const char *sz : {share->szName, share->szComment, share->szPath, share->szInvalidUsers, share->szWriteList,
                           share->szReadList}) {
        if (!sz) {
            std::abort();
        }
        (void)std::strlen(sz);
    }
    // What was read is stored again by way of a fresh copy.
    VEXA_SHARE *copy = VEXAShareAlloc(share);
    if (copy) {
        std::free(VEXAShareDBPack(copy));
    }
    VEXAShareFree(copy);
    // A reused record takes the next value, whatever its size.
    VEXAShareDBUnPack(value.data(), value.size() / 2, &share);
    VEXAShareFree(share);
    return 0;
}
