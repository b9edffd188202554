// Writes a table as lines of a key-value or section file, in slot order.
#include <string>

#include "hash_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

using namespace core::internal;

namespace {

// The line is built here from the two strings, never handed to printf: the
// format check admits the two "%s" and no other conversion, so no format can
// make the writer read arguments that are not there.
std::string FormatLine(const char *szFormat, const char *szKey, const char *szValue)
{
    std::string line;
    const char *args[] = {szKey, szValue};
    int next = 0;
    for (const char *p = szFormat; *p; ++p) {
        if (*p == '%') {
            line += args[next++];
            ++p;
        } else {
            line += *p;
        }
    }
    return line;
}

} // namespace

int VLIBCSzHashHash2File(FILE *fp, const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat)
{
    VLIBC_CHECK_ARG(((void *)0) != fp, -1);
    if (!szFormat) {
        szFormat = "%s=%s\n";
    }
    VLIBC_CHECK_ARG(1 == VLIBCFileCheckFormat(szFormat), -1);
    if (szSection && std::fprintf(fp, "[%s]\n", szSection) < 0) {
        VLIBC_ERR(VLIBC_ERR_WRITE);
        return -1;
    }
    if (!pHash) {
        return 0;
    }
    for (int slot = 0; slot < pHash->slotCount; ++slot) {
        if (!SlotUsed(pHash, slot)) {
            continue;
        }
        const std::string line =
            FormatLine(szFormat, Text(pHash, pHash->slots[slot].key), Text(pHash, pHash->slots[slot].value));
        if (std::fwrite(line.data(), 1, line.size(), fp) != line.size()) {
            VLIBC_ERR(VLIBC_ERR_WRITE);
            return -1;
        }
    }
    return 0;
}
