/*
 * Cuts a raw line down to its text, tests which directive opens it and picks out its last word, so
 * that the file readers treat lines alike.
 */
#include <cstring>

#include "vhost_int.h"
#include "vlibc/str.h"

namespace services::internal {

bool VHostLineGet(const char *szRaw, std::string *pLine, bool *pOk)
{
    std::string line(szRaw);
    const int len = VLIBCStrTrimSpace(line.data(), nullptr, 0);
    *pOk = len >= 0;
    if (len <= 0) {
        return false;
    }
    // The trim works on the string's buffer, so the string keeps its old size until it is cut
    // here.
    line.resize(static_cast<size_t>(len));
    // Tested after the trim, so an indented '#' also starts a comment.
    if (line[0] == '#') {
        return false;
    }
    *pLine = std::move(line);
    return true;
}

bool VHostIsDirective(std::string_view line, std::string_view directive)
{
    // "ListenBacklog 100" is no "Listen" line.
    return line.substr(0, directive.size()) == directive &&
           (line.size() == directive.size() || line[directive.size()] == ' ' || line[directive.size()] == '\t');
}

std::string_view VHostLineValue(std::string_view line)
{
    size_t at = line.rfind(' ');
    if (at == std::string_view::npos) {
        at = line.rfind('\t');
    }
    return at == std::string_view::npos ? std::string_view() : line.substr(at + 1);
}

} // namespace services::internal
