#include <regex.h>

#include <cerrno>
#include <cstdio>

#include "step_int.h"
#include "vlibc/file_tool.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

namespace migration::internal {

int EditFileText(const char *szPath, const std::function<bool(std::string &text)> &edit)
{
    vlibc::UniqueFile in(fopen(szPath, "re"));
    if (!in) {
        return -1;
    }
    std::string text;
    if (!vlibc::ReadFile(in.get(), &text)) {
        errno = EIO;
        return -1;
    }
    if (!edit(text)) {
        return 0;
    }
    vlibc::Rewrite rewrite;
    if (rewrite.Begin(szPath, in.get(), VLIBC_HERE) != 0) {
        return -2;
    }
    if (fwrite(text.data(), 1, text.size(), rewrite.Out()) != text.size()) {
        rewrite.Abandon();
        return -2;
    }
    return rewrite.Commit(VLIBC_HERE) == 0 ? 1 : -2;
}

int DeleteMatchingLines(const char *szPath, const char *szPattern)
{
    regex_t re;
    if (regcomp(&re, szPattern, REG_NOSUB) != 0) {
        errno = EINVAL;
        return -1;
    }
    const int ret = EditFileText(szPath, [&re](std::string &text) {
        std::string out;
        out.reserve(text.size());
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            const size_t next = end == std::string::npos ? text.size() : end + 1;
            if (end == std::string::npos) {
                end = text.size();
            }
            // The whole line, NUL bytes and all, as sed reads it.
            // From the line's own start, where "^" matches.
            regmatch_t span[1] = {{0, static_cast<regoff_t>(end - start)}};
            if (regexec(&re, text.c_str() + start, 1, span, REG_STARTEND) != 0) {
                out.append(text, start, next - start);
            }
            start = next;
        }
        text = std::move(out);
        return true; // sed -i writes the file anew even when no line went
    });
    regfree(&re);
    return ret == 1 ? 0 : -1;
}

std::string ShellWord(std::string_view value)
{
    std::string word = "'";
    for (const char c : value) {
        if (c == '\'') {
            word += "'\\''";
        } else {
            word += c;
        }
    }
    return word + "'";
}

} // namespace migration::internal
