#include <regex.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "step_int.h"
#include "vlibc/error_state.h"
#include "vlibc/file_read.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "vlibc/section.h"
#include "vlibc/str.h"

namespace migration::internal {

namespace {

// The text with every carriage return that stands inside it, between its
// first and its last byte that is no blank, made a space: what the core
// writers' checks are to see of it. A CR among the blanks at an end stays,
// and they refuse it.
std::string InnerCrsBlanked(std::string_view text)
{
    std::string seen(text);
    const std::string_view kept = vlibc::TrimBlank(text);
    const size_t from = static_cast<size_t>(kept.data() - text.data());
    std::replace(seen.begin() + static_cast<std::ptrdiff_t>(from),
                 seen.begin() + static_cast<std::ptrdiff_t>(from + kept.size()), '\r', ' ');
    return seen;
}

// Whether the core writers would store the section but for the carriage
// returns inside its texts.
bool StorableButForInnerCrs(const char *szSection, const VLIBC_SZ_HASH *pHash)
{
    vlibc::OwnedList keys(VLIBCSzListAlloc(512));
    vlibc::OwnedHash seen(VLIBCSzHashAlloc(1024));
    if (!keys || !seen || VLIBCSzHashEnumKey(pHash, keys.ptr()) < 0) {
        return false;
    }
    for (int i = 0; i < keys.get()->count; ++i) {
        const char *key = VLIBCSzListGet(keys.get(), i);
        const char *value = VLIBCSzHashGetValue(pHash, key);
        if (VLIBCSzHashSetValue(seen.ptr(), InnerCrsBlanked(key).c_str(), InnerCrsBlanked(value ? value : "").c_str()) <
            0) {
            return false;
        }
    }
    return vlibc::SectionFile::CanStore(szSection, seen.get());
}

// The file read into the model, changed by `change` (1 changed, 0 nothing
// to change, -1) and rewritten when it changed; the texts of the section
// are checked first, as the core writers check them but for the carriage
// returns inside them.
template <typename Change>
int ChangeReadSection(const char *szFile, const char *szSection, const VLIBC_SZ_HASH *pHash, Change change)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != szSection, -1);
    VLIBC_CHECK_ARG(((void *)0) != pHash, -1);
    VLIBC_CHECK_ARG(StorableButForInnerCrs(szSection, pHash), -1);

    vlibc::UniqueFile in;
    vlibc::Rewrite rw;
    if (rw.OpenExisting(szFile, in, VLIBC_HERE) != 0) {
        return -1;
    }
    vlibc::SectionFile file;
    if (file.Read(in.get()) != 0) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    const int ret = change(file);
    if (ret <= 0) {
        return ret < 0 ? -1 : 0;
    }
    file.Write(rw.Out());
    return rw.Commit(VLIBC_HERE) == 0 ? 1 : -1;
}

} // namespace

int SetReadSection(const char *szFile, const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat)
{
    return ChangeReadSection(szFile, szSection, pHash, [&](vlibc::SectionFile &file) {
        const int ret = file.Set(szSection, nullptr, pHash, szFormat);
        if (ret == 0) {
            VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        }
        return ret;
    });
}

int AddReadSection(const char *szFile, const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat)
{
    return ChangeReadSection(szFile, szSection, pHash,
                             [&](vlibc::SectionFile &file) { return file.Add(szSection, pHash, szFormat); });
}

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
