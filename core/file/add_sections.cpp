// Many sections appended to one file with one read and one rewrite
// (vlibc/section.h).
#include <stdio.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "file_int.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/section.h"

using namespace core::internal;

namespace {

// The one name whose header the line is, if it is one: a header ends with
// its last ']', so the name is what stands between the first character and
// that bracket.
std::optional<std::string_view> HeaderName(std::string_view line)
{
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    const size_t close = line.rfind(']');
    if (close == std::string_view::npos || close == 0) {
        return std::nullopt;
    }
    const std::string_view name = line.substr(1, close - 1);
    if (!HeaderMatches(line, name)) {
        return std::nullopt;
    }
    return name;
}

// The names of every header among the lines of the text.
void AddHeaderNames(std::string_view text, std::unordered_set<std::string> &names)
{
    while (!text.empty()) {
        size_t end = text.find('\n');
        end = end == std::string_view::npos ? text.size() : end + 1;
        if (const auto name = HeaderName(text.substr(0, end))) {
            names.emplace(*name);
        }
        text.remove_prefix(end);
    }
}

// The arguments VLIBCFileAddSection refuses for one section, with its log
// line and code: 0, or -1.
int CheckSection(const char *szSection, const VLIBC_SZ_HASH *pHash)
{
    VLIBC_CHECK_ARG(((void *)0) != szSection, -1);
    VLIBC_CHECK_ARG(((void *)0) != pHash, -1);
    VLIBC_CHECK_ARG(SectionNameIsStorable(szSection), -1);
    VLIBC_CHECK_ARG(HashIsStorable(pHash), -1);
    VLIBC_CHECK_ARG(HashKeysAreStorable(pHash), -1);
    return 0;
}

// The section as the section writer puts it into a file: 0, or its
// negative result (the error recorded).
int RenderSection(const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat, std::string &text)
{
    char *buf = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&buf, &size);
    if (!out) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    int ret = VLIBCSzHashHash2File(out, szSection, pHash, szFormat);
    if (fclose(out) != 0 && ret == 0) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        ret = -1;
    }
    vlibc::UniqueMalloc<char> owned(buf);
    if (ret == 0) {
        text.assign(buf, size);
    }
    return ret;
}

} // namespace

namespace vlibc {

int AddSections(const char *szFile, std::span<const SectionToAdd> sections, const char *szFormat,
                std::span<int> results)
{
    VLIBC_CHECK_ARG(results.size() >= sections.size(), -1);
    std::fill_n(results.begin(), sections.size(), -1);
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);

    std::vector<bool> valid(sections.size());
    size_t validCount = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        valid[i] = CheckSection(sections[i].szSection, sections[i].pHash) == 0;
        validCount += valid[i] ? 1 : 0;
    }
    if (validCount == 0) {
        return sections.empty() ? 0 : -1;
    }

    vlibc::UniqueFile in;
    Rewrite rw;
    if (rw.OpenOrCreate(szFile, "r", Rewrite::CreateMode(), in, VLIBC_HERE) != 0) {
        return -1;
    }
    // The headers of the file as it is, and those the batch has added so
    // far: a section whose name is among them is not added again.
    std::unordered_set<std::string> existing;
    bool endedInNewline = false;
    if (in) {
        LineReader reader(in.get());
        while (reader.Next()) {
            const std::string_view line = reader.Line();
            if (const auto name = HeaderName(line)) {
                existing.emplace(*name);
            }
            fwrite(line.data(), 1, line.size(), rw.Out());
            endedInNewline = reader.EndedInNewline();
        }
        if (reader.Failed()) {
            // One call per section would have found the sections whose
            // header came before the failing read, and failed the others.
            VLIBC_ERR(VLIBC_ERR_READ);
            for (size_t i = 0; i < sections.size(); ++i) {
                if (valid[i] && existing.count(sections[i].szSection)) {
                    results[i] = 0;
                }
            }
            return -1;
        }
    }
    const std::unordered_set<std::string> before = existing;

    int added = 0;
    std::string text;
    for (size_t i = 0; i < sections.size(); ++i) {
        if (!valid[i]) {
            continue;
        }
        if (existing.count(sections[i].szSection)) {
            results[i] = 0;
            continue;
        }
        const int ret = RenderSection(sections[i].szSection, sections[i].pHash, szFormat, text);
        if (ret < 0) {
            results[i] = ret;
            continue;
        }
        // An empty file starts with an empty line, and a last line without
        // its line break gets it, as every single addition does.
        if (!endedInNewline) {
            fputc('\n', rw.Out());
        }
        fwrite(text.data(), 1, text.size(), rw.Out());
        endedInNewline = text.back() == '\n';
        AddHeaderNames(text, existing);
        results[i] = 1;
        ++added;
    }

    if (added > 0 && rw.Commit(VLIBC_HERE) != 0) {
        // Nothing was added: each call on its own would have found only
        // the sections the file already had.
        for (size_t i = 0; i < sections.size(); ++i) {
            if (results[i] >= 0) {
                results[i] = before.count(sections[i].szSection) ? 0 : -1;
            }
        }
        added = 0;
    }
    const bool failed = std::any_of(results.begin(), results.begin() + sections.size(), [](int r) { return r < 0; });
    return failed ? -1 : added;
}

} // namespace vlibc
