// Writes a table as lines of a key-value or section file, in slot order.
#include <string>

#include "hash_int.h"
#include "vlibc/log.h"

int VLIBCSzHashHash2File(FILE *fp, const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat)
{
    VLIBC_CHECK_ARG(((void *)0) != fp, -1);
    std::string text;
    if (core::internal::HashTextAppend(szSection, pHash, szFormat, text) != 0) {
        return -1;
    }
    if (std::fwrite(text.data(), 1, text.size(), fp) != text.size()) {
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    return 0;
}
