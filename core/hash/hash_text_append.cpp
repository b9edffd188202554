#include <string>

#include "hash_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

int core::internal::HashTextAppend(const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat,
                                   std::string &text)
{
    if (!szFormat) {
        szFormat = "%s=%s\n";
    }
    VLIBC_CHECK_ARG(1 == VLIBCFileCheckFormat(szFormat), -1);
    if (szSection) {
        text.append("[").append(szSection).append("]\n");
    }
    if (!pHash) {
        return 0;
    }
    // Each line is built from the two strings, never handed to printf: the
    // format check admits the two "%s" and "%%" (a '%' of the text) and no
    // other conversion, so no format can make the writer read arguments
    // that are not there.
    for (int slot = 0; slot < pHash->slotCount; ++slot) {
        if (!SlotUsed(pHash, slot)) {
            continue;
        }
        const char *args[] = {Text(pHash, pHash->slots[slot].key), Text(pHash, pHash->slots[slot].value)};
        int next = 0;
        for (const char *p = szFormat; *p; ++p) {
            if (*p == '%' && p[1] == '%') {
                text.push_back('%');
                ++p;
            } else if (*p == '%') {
                text.append(args[next++]);
                ++p;
            } else {
                text.push_back(*p);
            }
        }
    }
    return 0;
}
