#include <unistd.h>

#include <string_view>

#include "file_int.h"
#include "vlibc/hash.h"
#include "vlibc/log.h"
#include "vlibc/section.h"

using namespace core::internal;

extern "C" int VLIBCFileAddSection(const char *szFile, const char *szSection, const VLIBC_SZ_HASH *pHash,
                                   const char *szFormat)
{
    VLIBC_CHECK_ARG(((void *)0) != szFile, -1);
    VLIBC_CHECK_ARG(((void *)0) != szSection, -1);
    VLIBC_CHECK_ARG(((void *)0) != pHash, -1);
    VLIBC_CHECK_ARG(SectionNameIsStorable(szSection), -1);
    VLIBC_CHECK_ARG(HashIsStorable(pHash), -1);
    VLIBC_CHECK_ARG(HashKeysAreStorable(pHash), -1);

    // The section is added through a rewrite like every other change, so
    // that a failed write cannot leave half a section at the end.
    vlibc::UniqueFile in;
    Rewrite rw;
    if (rw.OpenOrCreate(szFile, "r", Rewrite::CreateMode(), in, VLIBC_HERE) != 0) {
        return -1;
    }
    // An empty file starts with an empty line, as every file this writer
    // has made so far does.
    bool endedInNewline = false;
    if (in) {
        LineReader reader(in.get());
        while (reader.Next()) {
            std::string_view line = reader.Line();
            if (HeaderMatches(line, szSection)) {
                return 0;
            }
            fwrite(line.data(), 1, line.size(), rw.Out());
            endedInNewline = reader.EndedInNewline();
        }
        if (reader.Failed()) {
            VLIBC_ERR(VLIBC_ERR_READ);
            return -1;
        }
    }
    if (!endedInNewline) {
        fputc('\n', rw.Out());
    }
    int ret = VLIBCSzHashHash2File(rw.Out(), szSection, pHash, szFormat);
    if (ret < 0) {
        return ret;
    }
    return rw.Commit(VLIBC_HERE) == 0 ? 1 : -1;
}
