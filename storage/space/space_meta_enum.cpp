// The sections of the space meta file, each space's description and reuse
// id, as far as a filter selects them.
#include <unistd.h>

#include <cstring>

#include "space_int.h"
#include "vlibc/hash.h"
#include "vlibc/section.h"

namespace {

// Walks the sections of the space meta file, turns each one that passes the filter into a record
// and answers how many it kept. A null filter field matches everything, while an empty string
// matches only an empty or absent value. The records gather in an owning list that reaches the
// caller only after the whole walk has succeeded.
bool Selects(const char *szWanted, const char *szValue)
{
    return !szWanted || std::strcmp(szWanted, szValue) == 0;
}

} // namespace

int VEXASpaceMetaEnum(const SPACE_META_FILTER *pFilter, SPACE_META **ppList)
{
    // A missing file counts as one without sections: the answer is 0 and *ppList is left
    // unwritten.
    if (access(kSpaceMetaPath, F_OK) != 0) {
        return 0;
    }
    const SPACE_META_FILTER none{};
    const SPACE_META_FILTER &filter = pFilter ? *pFilter : none;
    vlibc::Owned<SPACE_META, VEXASpaceMetaFree> list;
    int count = 0;
    const int rc = vlibc::ForEachSection(kSpaceMetaPath, [&](const char *szSection, const VLIBC_SZ_HASH *pPairs) {
        if (!Selects(filter.szSection, szSection) || VLIBCSzHashPairNum(pPairs) < 1) {
            return true;
        }
        const char *desc = VLIBCSzHashGetValue(pPairs, "desc");
        const char *reuse = VLIBCSzHashGetValue(pPairs, "reuse_space_id");
        if (!Selects(filter.szDesc, desc ? desc : "") || !Selects(filter.szReuseSpaceId, reuse ? reuse : "")) {
            return true;
        }
        SPACE_META *pMeta = VEXASpaceMetaAlloc();
        if (!pMeta) {
            VLIBC_LOG("failed to alloc space meta");
            return true;
        }
        // A value that does not fit drops its whole record, so no shortened id or name is ever
        // listed or counted.
        if (!vlibc::FormatInto(pMeta->section, sizeof(pMeta->section), "%s", szSection) ||
            !vlibc::FormatInto(pMeta->desc, sizeof(pMeta->desc), "%s", desc ? desc : "") ||
            !vlibc::FormatInto(pMeta->reuseSpaceId, sizeof(pMeta->reuseSpaceId), "%s", reuse ? reuse : "")) {
            VLIBC_LOG("Too long value in section [%s] of %s", szSection, kSpaceMetaPath);
            VEXASpaceMetaFree(pMeta);
            return true;
        }
        VEXASpaceMetaPush(list.ptr(), pMeta);
        ++count;
        return true;
    });
    if (rc != 0) {
        VLIBC_LOG("failed to enum file sections [%s] " VLIBC_ERR_SUFFIX, kSpaceMetaPath, VLIBC_ERR_ARGS);
        return -1;
    }
    // Without ppList the call only counts, and the owner frees the records on return.
    if (ppList) {
        *ppList = list.release();
    }
    return count;
}
