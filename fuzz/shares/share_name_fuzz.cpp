// Share names and share paths from configuration files and requests: the
// name rules and the path rules that need no stored database.
#include <cstddef>
#include <cstdint>
#include <string>

#include "share/share_int.h"
#include "vexa/share.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    // The text up to a NUL is a name and a share path; after it, a second
    // path for the lookup by path.
    const size_t nul = input.find('\0');
    const std::string first = input.substr(0, nul);
    const std::string second = nul == std::string::npos ? first : input.substr(nul + 1);
    const char *sz = first.c_str();

    VEXAShareNameIsValid(sz);
    VEXAShareNameIsValidForCreate(sz);
    VEXAShareDefaultStatusGet(sz);
    VEXAShareIsSystemShare(sz);
    VEXAShareSectionTypeGet(sz);
    VEXAShareLocTypeGet(sz);
    char buf[64];
    VEXAShareEncryptionPathGet(sz, buf, sizeof(buf));
    VEXAShareNamePathGet(sz, buf, sizeof(buf));
    shares::internal::ShareAttrPathMatch(sz, second.c_str());
    char key[VEXA_SHARE_KEY_MAX];
    shares::internal::ShareKeyMake(sz, key);

    VEXA_SHARE share = {};
    share.szName = const_cast<char *>(sz);
    share.szPath = const_cast<char *>(second.c_str());
    VEXA_SHARE *copy = VEXAShareAlloc(&share);
    if (copy) {
        VEXAShareDBEnumTypeMatched(copy, VEXA_SHARE_TYPE_ALL);
        VEXAShareFree(copy);
    }
    return 0;
}
