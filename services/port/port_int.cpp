// The reading of port numbers and port lists that every port function
// shares, so that one list is never read two ways.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "port_int.h"
#include "vlibc/str.h"

namespace services::internal {

// Each character of szDelims is a delimiter by itself. With "," the text "80,,443" gives "80", ""
// and "443", and an empty text gives one empty piece; skipEmpty drops the empty ones.
std::vector<std::string> PortSplit(std::string_view text, const char *szDelims, bool skipEmpty)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (true) {
        const size_t stop = text.find_first_of(szDelims, start);
        // Trimmed before the empty test, so a piece of blanks counts as empty.
        std::string piece(vlibc::TrimQuoted(
            text.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start)));
        if (!skipEmpty || !piece.empty()) {
            pieces.push_back(std::move(piece));
        }
        if (stop == std::string_view::npos) {
            return pieces;
        }
        start = stop + 1;
    }
}

bool PortNumberParse(std::string_view text, int *pPort)
{
    if (text.empty()) {
        return false;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
        // Testing after each digit keeps value from overflowing, however long the text: it never
        // exceeds 655359. Leading zeros pass, so "0080" is 80, and 0 itself is accepted.
        if (value > kPortMax) {
            return false;
        }
    }
    *pPort = value;
    return true;
}

// Splits at the first separator only, so "80-90-100" fails on the second '-' and "80-" on its
// empty end. Blanks are not trimmed here: "80 - 90" is refused. *pSpan is written only on success.
bool PortSpanParse(std::string_view text, char sep, PortSpan *pSpan)
{
    const size_t at = text.find(sep);
    PortSpan span;
    if (at == std::string_view::npos) {
        if (!PortNumberParse(text, &span.low)) {
            return false;
        }
        span.high = span.low;
    } else {
        span.range = true;
        if (!PortNumberParse(text.substr(0, at), &span.low) || !PortNumberParse(text.substr(at + 1), &span.high)) {
            return false;
        }
        // A range written higher end first ("25-20" from the router tool,
        // "9000:8000" in a definition file) holds the same ports: it is
        // read with its ends in order, not refused.
        if (span.high < span.low) {
            std::swap(span.low, span.high);
            span.reversed = true;
        }
    }
    *pSpan = span;
    return true;
}

// A single port is stored with end 0, so readers must look at is_range before using end. The entry
// comes from calloc with next null, and the caller owns it.
VEXA_SERVICE_CONF_PORT *PortEntryNew(int direction, int protocol, const PortSpan &span)
{
    auto *entry = static_cast<VEXA_SERVICE_CONF_PORT *>(calloc(1, sizeof(VEXA_SERVICE_CONF_PORT)));
    if (!entry) {
        return nullptr;
    }
    entry->direction = direction;
    entry->protocol = protocol;
    entry->is_range = span.range ? 1 : 0;
    entry->begin = span.low;
    entry->end = span.range ? span.high : 0;
    return entry;
}

// Null is refused like an empty name. The explicit ranges admit ASCII letters and digits whatever
// the locale: "my_app-1.0" passes, "my app" does not.
bool ServiceConfSectionNameOk(const char *szName)
{
    if (!szName || !*szName) {
        return false;
    }
    for (const char *p = szName; *p; ++p) {
        const char c = *p;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

} // namespace services::internal
