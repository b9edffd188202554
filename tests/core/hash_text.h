// A hash as the section writer writes it, as text: what the tests of the
// writer and of every text made to read as its output compare.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "vlibc/hash.h"

namespace hashtest {

// The section (header, then pairs) VLIBCSzHashHash2File writes;
// *pResult is what it returned.
inline std::string Written(const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat, int *pResult)
{
    char *buf = nullptr;
    size_t cb = 0;
    FILE *fp = open_memstream(&buf, &cb);
    *pResult = VLIBCSzHashHash2File(fp, szSection, pHash, szFormat);
    std::fclose(fp);
    std::string text(buf, cb);
    std::free(buf);
    return text;
}

} // namespace hashtest
