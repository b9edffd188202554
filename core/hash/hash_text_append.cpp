#include <algorithm>
#include <cstring>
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
    Piece *pieces[] = {&head_, &middle_, &tail_};
    int next = 0;
    for (Piece *piece : pieces) {
        piece->text.clear();
    }
    for (const char *p = szFormat; *p; ++p) {
        if (*p == '%' && p[1] == '%') {
            pieces[next]->text.push_back('%');
            ++p;
        } else if (*p == '%') {
            ++next;
            ++p;
        } else {
            pieces[next]->text.push_back(*p);
        }
    }
    for (Piece *piece : pieces) {
        piece->word = 0;
        std::memcpy(&piece->word, piece->text.data(), std::min(piece->text.size(), sizeof(piece->word)));
    }
    fixed_ = head_.text.size() + middle_.text.size() + tail_.text.size();
    const auto oneLine = [](const std::string &text) { return text.find('\n') == std::string::npos; };
    staysInBody_ = !head_.text.empty() && head_.text.front() != '[' && oneLine(head_.text) && oneLine(middle_.text) &&
                   tail_.text.find('\n') == tail_.text.size() - 1;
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
    text.resize(from + size + LineWriter::kSlack);
    char *at = text.data() + from;
    if (szSection) {
        at = LineWriter::Header(at, szSection);
    }
    for (int slot = 0; pHash && slot < pHash->slotCount; ++slot) {
        if (SlotUsed(pHash, slot)) {
            at = writer.Pair(at, Text(pHash, pHash->slots[slot].key), Text(pHash, pHash->slots[slot].value));
        }
    }
    text.resize(from + size);
    return 0;
}
