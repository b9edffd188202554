#include <string>

#include "hash_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

int core::internal::LineWriter::SetFormat(const char *szFormat)
{
    if (!szFormat) {
        szFormat = "%s=%s\n";
    }
    VLIBC_CHECK_ARG(1 == VLIBCFileCheckFormat(szFormat), -1);
    std::string *pieces[] = {&head_, &middle_, &tail_};
    int next = 0;
    for (std::string *piece : pieces) {
        piece->clear();
    }
    for (const char *p = szFormat; *p; ++p) {
        if (*p == '%' && p[1] == '%') {
            pieces[next]->push_back('%');
            ++p;
        } else if (*p == '%') {
            ++next;
            ++p;
        } else {
            pieces[next]->push_back(*p);
        }
    }
    return 0;
}

int core::internal::HashTextAppend(const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat,
                                   std::string &text)
{
    LineWriter writer;
    if (writer.SetFormat(szFormat) != 0) {
        return -1;
    }
    size_t size = szSection ? LineWriter::HeaderSize(szSection) : 0;
    for (int slot = 0; pHash && slot < pHash->slotCount; ++slot) {
        if (SlotUsed(pHash, slot)) {
            size += writer.PairSize(Text(pHash, pHash->slots[slot].key), Text(pHash, pHash->slots[slot].value));
        }
    }
    const size_t from = text.size();
    text.resize(from + size);
    char *at = text.data() + from;
    if (szSection) {
        at = LineWriter::Header(at, szSection);
    }
    for (int slot = 0; pHash && slot < pHash->slotCount; ++slot) {
        if (SlotUsed(pHash, slot)) {
            at = writer.Pair(at, Text(pHash, pHash->slots[slot].key), Text(pHash, pHash->slots[slot].value));
        }
    }
    return 0;
}
