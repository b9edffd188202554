// The text of one space's entry: SPACE first, the layers in stacking
// order, REFERENCE last; no other key of the hash is written.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vspace_int.h"

char *VEXAVirtualSpaceEntryAppend(char *szCursor, const char *szName, const VLIBC_SZ_HASH *pHash, int first)
{
    const char *value = VLIBCSzHashGetValue(pHash, szName);
    if (!szCursor || !value) {
        return szCursor;
    }
    if (!first) {
        *szCursor++ = ',';
    }
    const std::size_t nameLen = std::strlen(szName);
    std::memcpy(szCursor, szName, nameLen);
    szCursor += nameLen;
    *szCursor++ = ':';
    const std::size_t valueLen = std::strlen(value);
    std::memcpy(szCursor, value, valueLen);
    szCursor += valueLen;
    *szCursor = '\0';
    return szCursor;
}

char *VEXAVirtualSpaceLayerEntryTostr(const VLIBC_SZ_HASH *pHash)
{
    if (!pHash || VLIBCSzHashPairNum(pHash) < 1) {
        return nullptr;
    }
    std::vector<const char *> names = {storage::internal::kVspaceSpaceKey};
    for (const VSPACE_IMPL *pRow = storage::internal::VspaceImplTable(); pRow->kind != 0; ++pRow) {
        names.push_back(pRow->szName);
    }
    names.push_back(storage::internal::kVspaceReferenceKey);
    std::size_t size = 1;
    for (const char *name : names) {
        if (const char *value = VLIBCSzHashGetValue(pHash, name)) {
            // A line break would end the status-file line that every
            // space's entry shares the file with.
            if (std::strpbrk(value, "\r\n")) {
                VLIBC_LOG("bad value of %s: a line break", name);
                VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
                return nullptr;
            }
            size += std::strlen(name) + std::strlen(value) + 2;
        }
    }
    char *text = static_cast<char *>(std::malloc(size));
    if (!text) {
        VLIBC_LOG("failed to malloc, err=%m");
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    text[0] = '\0';
    char *cursor = text;
    for (const char *name : names) {
        // Commas go only between items, also when an item is missing.
        cursor = VEXAVirtualSpaceEntryAppend(cursor, name, pHash, cursor == text);
    }
    return text;
}
