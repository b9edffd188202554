#include <string_view>

#include "file_int.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/section.h"

using namespace core::internal;

extern "C" int VLIBCFileModifySection(const char *szFile, const char *szSection, const char *szNewSection,
                                      const VLIBC_SZ_HASH *pHash, int flags, const char *szFormat)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != szSection, -1);
    VLIBC_CHECK_ARG(((void *)0) == szNewSection || SectionNameIsStorable(szNewSection), -1);
    const bool write = flags & VLIBC_FILE_SECTION_WRITE;
    if (write) {
        VLIBC_CHECK_ARG(SectionNameIsStorable(szSection), -1);
        VLIBC_CHECK_ARG(((void *)0) == pHash || HashIsStorable(pHash), -1);
        VLIBC_CHECK_ARG(((void *)0) == pHash || HashKeysAreStorable(pHash), -1);
    }

    vlibc::UniqueFile in(fopen(szFile, "re"));
    if (!in) {
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    Rewrite rw;
    if (rw.Begin(szFile, in.get(), VLIBC_HERE) != 0) {
        return -1;
    }
    const char *name = szNewSection ? szNewSection : szSection;
    bool matched = false;
    bool inside = false;
    LineReader reader(in.get());
    while (reader.Next()) {
        std::string_view line = reader.Line();
        if (LineIsSection(line)) {
            inside = HeaderMatches(line, szSection);
            if (inside) {
                matched = true;
                if (write) {
                    int ret = VLIBCSzHashHash2File(rw.Out(), name, pHash, szFormat);
                    if (ret < 0) {
                        return ret;
                    }
                }
                continue;
            }
        } else if (inside && line.front() == '[') {
            // The body ends where the section reader stops reading it: a
            // line such as "[junk" is no header, but what follows it was
            // never read as this section, so it is not this section's to
            // drop, nor may its comment lines be moved into the new body.
            inside = false;
        } else if (inside && line.front() != '#' && line.front() != ';') {
            continue; // the old body: replaced or removed
        }
        fwrite(line.data(), 1, line.size(), rw.Out());
    }
    if (reader.Failed()) {
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    if (rw.Commit(VLIBC_HERE) != 0) {
        return -1;
    }
    if (!matched) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return 0;
    }
    return 1;
}
