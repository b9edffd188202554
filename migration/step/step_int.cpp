#include <cerrno>
#include <cstdio>

#include "step_int.h"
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
    char chunk[4096];
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), in.get())) > 0;) {
        text.append(chunk, n);
    }
    if (ferror(in.get())) {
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
