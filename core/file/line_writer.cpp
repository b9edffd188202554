// The one writer of section lines (file_int.h): the format cut into its
// three texts once, for every line written with it.
#include <algorithm>
#include <cstring>
#include <string>

#include "file_int.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

// Cuts the format at its placeholders: "%s=%s\n" gives an empty head, "=" and a line break. A
// refused format returns -1 before the old pieces are touched.
int core::internal::LineWriter::SetFormat(const char *szFormat)
{
    if (!szFormat) {
        szFormat = kDefaultFormat;
    }
    // The loop below relies on this check: a third placeholder would move next past the end of
    // pieces.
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
    // Keeps up to the first sizeof(word) bytes of each text, the rest of the word being zero.
    for (Piece *piece : pieces) {
        piece->word = 0;
        std::memcpy(&piece->word, piece->text.data(), std::min(piece->text.size(), sizeof(piece->word)));
    }
    fixed_ = head_.text.size() + middle_.text.size() + tail_.text.size();
    const auto oneLine = [](const std::string &text) { return text.find('\n') == std::string::npos; };
    // An empty head makes this false, since the line would then begin with the key itself.
    staysInBody_ = !head_.text.empty() && head_.text.front() != '[' && oneLine(head_.text) && oneLine(middle_.text) &&
                   tail_.text.find('\n') == tail_.text.size() - 1;
    return 0;
}
