// Many sections appended to one file with one read and one rewrite
// (vlibc/section.h): each added to the file in memory as
// VLIBCFileAddSection adds it on disk.
#include <algorithm>
#include <span>
#include <vector>

#include "file_int.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/section.h"

using namespace core::internal;

namespace {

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

    UniqueFile in;
    Rewrite rw;
    if (rw.OpenOrCreate(szFile, "r", Rewrite::CreateMode(), in, VLIBC_HERE) != 0) {
        return -1;
    }
    SectionFile file;
    const bool readFailed = in && file.Read(in.get()) != 0;
    // The sections the file has before the batch: one call per section
    // finds them even when its read fails after their header, or when the
    // rewrite fails.
    std::vector<bool> before(sections.size());
    for (size_t i = 0; i < sections.size(); ++i) {
        before[i] = valid[i] && !file.Named(sections[i].szSection).empty();
    }
    if (readFailed) {
        VLIBC_ERR(VLIBC_ERR_READ);
        for (size_t i = 0; i < sections.size(); ++i) {
            results[i] = before[i] ? 0 : -1;
        }
        return -1;
    }
    int added = 0;
    for (size_t i = 0; i < sections.size(); ++i) {
        if (valid[i]) {
            results[i] = file.Add(sections[i].szSection, sections[i].pHash, szFormat);
            added += results[i] == 1 ? 1 : 0;
        }
    }
    if (added > 0) {
        file.Write(rw.Out());
        if (rw.Commit(VLIBC_HERE) != 0) {
            // Nothing was added.
            for (size_t i = 0; i < sections.size(); ++i) {
                if (results[i] >= 0) {
                    results[i] = before[i] ? 0 : -1;
                }
            }
            added = 0;
        }
    }
    const bool failed = std::any_of(results.begin(), results.begin() + sections.size(), [](int r) { return r < 0; });
    return failed ? -1 : added;
}

} // namespace vlibc
