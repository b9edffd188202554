// The id the next new account gets, as the build leaves it in the id file.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "user_int.h"
#include "vlibc/bdb.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace shares::internal {

namespace {

// An index past any 32-bit id: the number is not taken.
constexpr uint64_t kIndexTooLarge = uint64_t{1} << 33;

// The index the source names on its "#$<tag>$<number>" lines: the number of
// the first line whose number is closed by "$", else of the last such line;
// 0 when there is none.
int ReadIndex(const char *szIndexFile, const char *szTag, uint64_t *pIndex)
{
    vlibc::UniqueFile in(std::fopen(szIndexFile, "re"));
    if (!in) {
        VLIBC_LOG("fopen(%s) failed (errno=%m)", szIndexFile);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    const std::string prefix = std::string("#$") + szTag + "$";
    vlibc::UniqueMalloc<char> line;
    size_t cap = 0;
    *pIndex = 0;
    while (getline(line.ptr(), &cap, in.get()) >= 0) {
        if (std::strncmp(line.get(), prefix.c_str(), prefix.size()) != 0) {
            continue;
        }
        const char *p = line.get() + prefix.size();
        uint64_t index = 0;
        for (; std::isdigit(static_cast<unsigned char>(*p)); ++p) {
            index = index < kIndexTooLarge ? index * 10 + static_cast<uint64_t>(*p - '0') : kIndexTooLarge;
        }
        *pIndex = index;
        if (*p == '$') {
            break;
        }
    }
    return 0;
}

// The largest id of an id file: its last plain key, "%016u" with its NUL.
int LargestId(VLIBC_BDB *pdbId, uint32_t *pId)
{
    if (VLIBCBdbCursorSetType(pdbId, VLIBC_BDB_CURSOR_LAST) != 0) {
        VLIBC_ERR(VLIBC_ERR_CHILD);
        return -1;
    }
    vlibc::Owned<void, VLIBCBdbDataFree> key;
    vlibc::Owned<void, VLIBCBdbDataFree> value;
    size_t cbKey = 0;
    size_t cbValue = 0;
    const int rc = VLIBCBdbCursorGet(pdbId, 1, key.ptr(), &cbKey, value.ptr(), &cbValue);
    VLIBCBdbCursorSetType(pdbId, VLIBC_BDB_CURSOR_NEXT);
    if (rc != 0) {
        VLIBC_LOG("no id in the id file " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        VLIBC_ERR(VLIBC_ERR_BDB_READ);
        return -1;
    }
    const auto *text = static_cast<const char *>(key.get());
    const std::size_t digits = IdKey(0).size();
    if (cbKey != digits + 1 || text[digits] != '\0' || std::strspn(text, "0123456789") != digits) {
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    const unsigned long long id = std::strtoull(text, nullptr, 10);
    if (id > UINT32_MAX) {
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return -1;
    }
    *pId = static_cast<uint32_t>(id);
    return 0;
}

} // namespace

int StoreCurrentId(VLIBC_BDB *pdbId, const char *szIndexFile, const char *szTag, uint32_t lo, uint32_t hi,
                   const char *szHiddenKey)
{
    uint64_t index = 0;
    if (ReadIndex(szIndexFile, szTag, &index) != 0) {
        return -1;
    }
    uint32_t current = 0;
    if (index >= lo && index <= hi) {
        current = static_cast<uint32_t>(index);
    } else if (LargestId(pdbId, &current) != 0) {
        return -1;
    }
    unsigned char value[4];
    for (std::size_t i = 0; i < sizeof(value); ++i) {
        value[i] = static_cast<unsigned char>(current >> (8 * i));
    }
    if (VLIBCBdbSet(pdbId, szHiddenKey, std::strlen(szHiddenKey) + 1, value, sizeof(value)) != 0) {
        VLIBC_LOG("VLIBCBdbSet(%s) failed " VLIBC_ERR_SUFFIX, szHiddenKey, VLIBC_ERR_ARGS);
        VLIBC_ERR(VLIBC_ERR_BDB_STORE);
        return -1;
    }
    return 0;
}

} // namespace shares::internal
