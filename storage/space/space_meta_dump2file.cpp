// Writing the whole space meta file from a list of records.
#include <cstdio>
#include <cstring>

#include "space_int.h"
#include "vlibc/rewrite.h"

namespace {

// A line break inside a value would end its line early and start a line,
// or a section, of the text's own making.
bool OneLine(const char *szValue)
{
    return std::strpbrk(szValue, "\r\n") == nullptr;
}

} // namespace

int VEXASpaceMetaDump2file(const SPACE_META *pList)
{
    for (const SPACE_META *pMeta = pList; pMeta; pMeta = pMeta->pNext) {
        if (!OneLine(pMeta->section) || !OneLine(pMeta->desc) || !OneLine(pMeta->reuseSpaceId)) {
            VLIBC_LOG("Bad space meta of [%s]: a line break in a value", pMeta->section);
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            return -1;
        }
    }
    // Readers (the space enumeration, the search for free names) see the
    // old file or the new one, never a part.
    vlibc::Rewrite rewrite;
    vlibc::UniqueFile in;
    if (rewrite.OpenOrCreate(kSpaceMetaPath, "r", vlibc::Rewrite::CreateMode(), in, VLIBC_HERE) != 0) {
        VLIBC_LOG("failed to write space meta file [%s], errno=%m", kSpaceMetaPath);
        return -1;
    }
    for (const SPACE_META *pMeta = pList; pMeta; pMeta = pMeta->pNext) {
        if (std::fprintf(rewrite.Out(), "[%s]\n\t desc=\"%s\"\n\t reuse_space_id=\"%s\"\n", pMeta->section, pMeta->desc,
                         pMeta->reuseSpaceId) < 0) {
            VLIBC_LOG("failed to write space meta file [%s], errno=%m", kSpaceMetaPath);
            VLIBC_ERR(VLIBC_ERR_WRITE);
            return -1;
        }
    }
    return rewrite.Commit(VLIBC_HERE);
}
