// The helpers of the Samba file writers.
#include "smb_int.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vlibc/error_state.h"
#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/section.h"

namespace shares::internal {

bool SmbTextIsSafe(std::string_view text)
{
    // Each byte looked at once (every share's texts, whenever smb.conf is written).
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

bool SmbHashIsSafe(const VLIBC_SZ_HASH *pHash)
{
    if (!pHash) {
        return false;
    }
    vlibc::OwnedList keys(VLIBCSzListAlloc(512));
    if (!keys || VLIBCSzHashEnumKey(pHash, keys.ptr()) < 0) {
        return false;
    }
    for (int i = 0; i < keys.get()->count; ++i) {
        const char *key = VLIBCSzListGet(keys.get(), i);
        const char *value = VLIBCSzHashGetValue(pHash, key);
        if (!SmbTextIsSafe(key) || (value && !SmbTextIsSafe(value))) {
            return false;
        }
    }
    return true;
}

bool ShareTextsAreSafe(const VEXA_SHARE &share)
{
    for (const char *text :
         {share.szName, share.szComment, share.szPath, share.szInvalidUsers, share.szWriteList, share.szReadList}) {
        if (text && !SmbTextIsSafe(text)) {
            return false;
        }
    }
    return true;
}

char *SmbListJoin(const VLIBC_SZ_LIST *pList)
{
    int cbJoined = 1024;
    vlibc::UniqueMalloc<char> joined(static_cast<char *>(calloc(1, static_cast<size_t>(cbJoined))));
    if (!joined) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    const int rc = VLIBCSzListJoin(pList, ",", joined.ptr(), &cbJoined);
    if (rc < 0) {
        return nullptr;
    }
    if (rc == 0) {
        joined.get()[0] = '\0';
    }
    return joined.release();
}

int SmbSectionRead(const char *szFile, const char *szSection, int cbArea, vlibc::OwnedHash &hash)
{
    hash.reset(VLIBCSzHashAlloc(cbArea));
    if (!hash) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    return VLIBCFileGetSection(szFile, szSection, hash.ptr());
}

} // namespace shares::internal
