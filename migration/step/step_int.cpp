#include <regex.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "step_int.h"
#include "vlibc/file_read.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

namespace migration::internal {

LocalZoneReadOnce::LocalZoneReadOnce()
{
    if (std::getenv("TZ")) {
        return;
    }
    const int saved = errno;
    // A zone changed since the last conversion is read now, as the first
    // mktime would read it.
    tzset();
    named_ = setenv("TZ", ":/etc/localtime", 1) == 0;
    errno = saved;
}

LocalZoneReadOnce::~LocalZoneReadOnce()
{
    if (named_) {
        const int saved = errno;
        unsetenv("TZ");
        errno = saved;
    }
}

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

int DeleteMatchingLines(const char *szPath, std::initializer_list<const char *> patterns)
{
    std::vector<regex_t> compiled;
    compiled.reserve(patterns.size());
    bool ok = true;
    for (const char *pattern : patterns) {
        regex_t re;
        if (regcomp(&re, pattern, REG_NOSUB) != 0) {
            ok = false;
            break;
        }
        compiled.push_back(re);
    }
    int ret = -1;
    if (ok) {
        ret = EditFileText(szPath, [&compiled](std::string &text) {
            std::string out;
            out.reserve(text.size());
            for (size_t start = 0; start < text.size();) {
                size_t end = text.find('\n', start);
                const size_t next = end == std::string::npos ? text.size() : end + 1;
                if (end == std::string::npos) {
                    end = text.size();
                }
                // The whole line, NUL bytes and all, as sed reads it, from
                // the line's own start, where "^" matches.
                const bool matches = std::any_of(compiled.begin(), compiled.end(), [&](regex_t &re) {
                    regmatch_t span[1] = {{0, static_cast<regoff_t>(end - start)}};
                    return regexec(&re, text.c_str() + start, 1, span, REG_STARTEND) == 0;
                });
                if (!matches) {
                    out.append(text, start, next - start);
                }
                start = next;
            }
            text = std::move(out);
            return true; // sed -i writes the file anew even when no line went
        });
    } else {
        errno = EINVAL;
    }
    for (regex_t &re : compiled) {
        regfree(&re);
    }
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
