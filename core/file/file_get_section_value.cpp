/*
 * Reads a whole section into a temporary hash through ReadSection and copies the value of one key
 * out of it. Success is 0, not a length; an absent section and an absent key both give -1 and
 * differ only in the recorded error.
 */
#include <cstring>

#include "file_int.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/section.h"

using namespace core::internal;

extern "C" int VLIBCFileGetSectionValue(const char *szFile, const char *szSection, const char *szKey, char *szValue,
                                        int cbValue)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != szSection, -1);
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != szValue, -1);
    VLIBC_CHECK_ARG(0 < cbValue, -1);

    vlibc::OwnedHash hash;
    if (ReadSection(szFile, szSection, hash, VLIBC_HERE) < 0) {
        return -1;
    }
    const char *value = VLIBCSzHashGetValue(hash.get(), szKey);
    if (!value) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return -1;
    }
    size_t len = strlen(value);
    if (len >= static_cast<size_t>(cbValue)) {
        // A cut value would read as a different setting.
        szValue[0] = '\0';
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    // The length check leaves room for the NUL copied here: a value of 5 bytes needs cbValue 6.
    memcpy(szValue, value, len + 1);
    return 0;
}
