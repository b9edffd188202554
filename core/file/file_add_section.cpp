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
    vlibc::SectionFile file;
    if (in && file.Read(in.get()) != 0) {
        // A header of the name read before the error is found all the same.
        if (!file.Named(szSection).empty()) {
            return 0;
        }
        VLIBC_ERR(VLIBC_ERR_READ);
        return -1;
    }
    const int ret = file.Add(szSection, pHash, szFormat);
    if (ret <= 0) {
        return ret;
    }
    file.Write(rw.Out());
    return rw.Commit(VLIBC_HERE) == 0 ? 1 : -1;
}
