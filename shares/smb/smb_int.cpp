// The helpers of the Samba file writers.
#include "smb_int.h"

#include <cstdlib>
#include <cstring>

#include "vlibc/error_state.h"
#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/section.h"

namespace shares::internal {

bool SmbTextIsSafe(std::string_view text)
{
    size_t quotes = 0;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            return false;
        }
        quotes += c == '"' ? 1 : 0;
    }
    return quotes % 2 == 0;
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
    // SmbTextIsSafe on each, by the C library's search for the three
    // characters: smb.conf is regenerated from every record at once.
    for (const char *text :
         {share.szName, share.szComment, share.szPath, share.szInvalidUsers, share.szWriteList, share.szReadList}) {
        if (!text) {
            continue;
        }
        size_t quotes = 0;
        for (const char *p = text + std::strcspn(text, "\r\n\""); *p != '\0'; p += 1 + std::strcspn(p + 1, "\r\n\"")) {
            if (*p != '"') {
                return false;
            }
            ++quotes;
        }
        if (quotes % 2 != 0) {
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
