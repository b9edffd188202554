// Loading the lines of an account file into a cache file.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "user_int.h"
#include "vexa/user.h"
#include "vlibc/bdb.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/unicode.h"

int VEXADbBuildFromConf(VLIBC_BDB *pDb, const char *szFile, int iFields, VEXA_DB_LINE_INSERT pfnInsert, void *pData)
{
    using shares::internal::kNameKeyMax;
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    VLIBC_CHECK_ARG(NULL != szFile, -1);
    VLIBC_CHECK_ARG(0 < iFields, -1);
    vlibc::UniqueFile in(std::fopen(szFile, "re"));
    if (!in) {
        VLIBC_LOG("fopen(%s) failed (errno=%m)", szFile);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    vlibc::UniqueMalloc<char> buf;
    size_t cap = 0;
    ssize_t got;
    while ((got = getline(buf.ptr(), &cap, in.get())) >= 0) {
        char *szLine = buf.get();
        // A NUL inside a line ends it: the stored value is a C string.
        size_t len = strnlen(szLine, static_cast<size_t>(got));
        if (len > 0 && szLine[len - 1] == '\n') {
            szLine[--len] = '\0';
        }
        szLine[len] = '\0';
        if (len == 0 || szLine[0] == '#') {
            continue;
        }
        const std::string_view line(szLine, len);
        const size_t cFields = static_cast<size_t>(std::count(line.begin(), line.end(), ':')) + 1;
        const std::string_view name = line.substr(0, line.find(':'));
        char szKey[kNameKeyMax];
        int cbUpper = -1;
        if (cFields >= static_cast<size_t>(iFields) && !name.empty()) {
            const std::string nameText(name);
            cbUpper = VLIBCUnicodeUTF8StrUpper(nameText.c_str(), szKey, sizeof(szKey));
        }
        // A line without its fields, without a name or with a name whose
        // upper-cased form does not fit is no record.
        if (cbUpper <= 0 || cbUpper >= kNameKeyMax) {
            VLIBC_LOG("Format error in %s, skip this line", szFile);
            continue;
        }
        const int cbKey = cbUpper + 1;
        const int cbLine = static_cast<int>(len) + 1;
        const int rc = pfnInsert
                           ? pfnInsert(pDb, szKey, cbKey, szLine, cbLine, pData)
                           : VLIBCBdbSet(pDb, szKey, static_cast<size_t>(cbKey), szLine, static_cast<size_t>(cbLine));
        if (rc < 0) {
            VLIBC_LOG("Insert DB failed " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return -1;
        }
    }
    // A file that could not be read to its end would leave a cache that
    // silently lacks accounts.
    if (std::ferror(in.get())) {
        VLIBC_LOG("read of %s failed (errno=%m)", szFile);
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    return 0;
}
