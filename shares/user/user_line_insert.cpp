// The line callbacks of the user build and the pieces of a source line they
// share with the group build.
#include <cstdio>
#include <cstring>
#include <string>

#include "user_int.h"
#include "vexa/user.h"
#include "vlibc/bdb.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/str.h"

namespace shares::internal {

namespace {

// The ids of the account files are 32-bit, written in at most 15 digits.
constexpr std::size_t kIdFieldMax = 15;

} // namespace

int LoadSource(VLIBC_BDB *pDb, const char *szFile, int iFields, VEXA_DB_LINE_INSERT pfnInsert, void *pData)
{
    if (VEXADbBuildFromConf(pDb, szFile, iFields, pfnInsert, pData) != 0) {
        VLIBC_LOG("VEXADbBuildFromConf(%s) failed " VLIBC_ERR_SUFFIX, szFile, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

bool LdapBound()
{
    // Any result but 1, a failure included, counts as not bound.
    return VLIBCFileCheckKeyValue(vlibc::kSystemSettings, "ldapbinded", "yes", 0) == 1;
}

// The fields are views into the line, so its text must outlive them. There is one field more than
// there are separators: "a::b" gives "a", "" and "b", and an empty line gives one empty field.
std::vector<std::string_view> SplitFields(std::string_view line, char sep)
{
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t at = line.find(sep);
        fields.push_back(line.substr(0, at));
        if (at == std::string_view::npos) {
            return fields;
        }
        line.remove_prefix(at + 1);
    }
}

// Only digits: "12abc" or "" would otherwise read as an id no account has.
bool ParseIdField(std::string_view field, uint32_t *pId)
{
    if (field.empty() || field.size() > kIdFieldMax) {
        return false;
    }
    uint64_t value = 0;
    for (const char c : field) {
        if (c < '0' || c > '9') {
            return false;
        }
        // Fifteen digits stay below 10^15, so the 64-bit value cannot wrap before the range check.
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    // Checked before pId is written, so a refused field leaves it unchanged: 4294967295 passes,
    // 4294967296 does not.
    if (value > UINT32_MAX) {
        return false;
    }
    *pId = static_cast<uint32_t>(value);
    return true;
}

std::string IdKey(uint32_t id)
{
    // Sixteen digits and the NUL make 17 bytes. The zero padding gives keys the same order as
    // bytes and as numbers: 7 becomes "0000000000000007".
    char key[kIdFieldMax + 2];
    std::snprintf(key, sizeof(key), "%016u", id);
    return key;
}

// Stores a line twice: its name key under the uid in the database that pData points to, and the
// whole line under the name key in pdbName. Returns 1 when both are stored, 0 for a skipped line,
// -1 when a store fails.
int PasswdLineInsert(VLIBC_BDB *pdbName, const char *szKey, int cbKey, const char *szLine, int cbLine, void *pData)
{
    VLIBC_CHECK_ARG(((void *)0) != pdbName, -1);
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(0 < cbKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != szLine, -1);
    VLIBC_CHECK_ARG(0 < cbLine, -1);
    VLIBC_CHECK_ARG(NULL != pData, -1);
    auto *pdbUid = static_cast<VLIBC_BDB *>(pData);
    const std::vector<std::string_view> fields = SplitFields(szLine);
    uint32_t uid = 0;
    // Only the first three fields matter here: "bob:x:1001" is enough, while "bob:x:" is skipped
    // for its empty id.
    if (fields.size() < 3 || !ParseIdField(fields[2], &uid)) {
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        VLIBC_LOG("%s format error, skip this line " VLIBC_ERR_SUFFIX, kPasswdFile, VLIBC_ERR_ARGS);
        return 0;
    }
    const std::string uidKey = IdKey(uid);
    // The key length counts the NUL, so a lookup by uid must count it too.
    if (VLIBCBdbSet(pdbUid, uidKey.c_str(), uidKey.size() + 1, szKey, static_cast<size_t>(cbKey)) != 0) {
        VLIBC_LOG("VLIBCBdbSet(%s) failed " VLIBC_ERR_SUFFIX, uidKey.c_str(), VLIBC_ERR_ARGS);
        return -1;
    }
    if (VLIBCBdbSet(pdbName, szKey, static_cast<size_t>(cbKey), szLine, static_cast<size_t>(cbLine)) != 0) {
        VLIBC_LOG("VLIBCBdbSet(%s) failed " VLIBC_ERR_SUFFIX, szKey, VLIBC_ERR_ARGS);
        return -1;
    }
    return 1;
}

int InsertLdapListLine(VLIBC_BDB *pdbName, const char *szKey, int cbKey, const char *szLine, const char *szTail)
{
    const std::string_view line(szLine);
    // The first colon must be the last character, with something before it: "bob:" passes, while
    // ":", "bob" and "bob:x:" are refused.
    if (line.size() < 2 || line.find(':') != line.size() - 1) {
        // Not logged here, since only the caller knows which source the line came from.
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return 0;
    }
    const std::string value = std::string(line) + szTail;
    if (VLIBCBdbSet(pdbName, szKey, static_cast<size_t>(cbKey), value.c_str(), value.size() + 1) != 0) {
        VLIBC_LOG("VLIBCBdbSet(%s) failed " VLIBC_ERR_SUFFIX, szKey, VLIBC_ERR_ARGS);
        return -1;
    }
    return 1;
}

int LdapUserLineInsert(VLIBC_BDB *pdbName, const char *szKey, int cbKey, const char *szLine, int cbLine, void *)
{
    VLIBC_CHECK_ARG(((void *)0) != pdbName, -1);
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(0 < cbKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != szLine, -1);
    VLIBC_CHECK_ARG(0 < cbLine, -1);
    // The list holds names only, so the tail fills in the rest of a passwd line: "bob:" is stored
    // as "bob:x:-1:-1:::", which has seven fields. ParseIdField would refuse the "-1" ids.
    const int rc = InsertLdapListLine(pdbName, szKey, cbKey, szLine, "x:-1:-1:::");
    if (rc == 0) {
        VLIBC_LOG("%s format error, skip this line " VLIBC_ERR_SUFFIX, kLdapUserFile, VLIBC_ERR_ARGS);
    }
    return rc;
}

int AppPrivilegeLineInsert(VLIBC_BDB *pDb, const char *szKey, int cbKey, const char *szLine, int cbLine, void *)
{
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(0 < cbKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != szLine, -1);
    VLIBC_CHECK_ARG(0 < cbLine, -1);
    // The text before the first colon is not stored as part of the value; the database key comes
    // from szKey.
    const char *szRest = std::strchr(szLine, ':');
    if (!szRest) {
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return 0;
    }
    vlibc::OwnedList list(VLIBCSzListAlloc(1024));
    if (!list) {
        VLIBC_LOG("VLIBCSzListAlloc failed " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return 0;
    }
    if (VLIBCStrSep(szRest + 1, ":", list.ptr()) < 0) {
        VLIBC_LOG("VLIBCStrSep failed " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return 0;
    }
    // Sorted, so that the same entries in another order give the same stored list.
    VLIBCSzListSort(list.get(), VLIBC_SZ_LIST_SORT_BYTE);
    if (VLIBCListDBSet1(pDb, szKey, list.get(), 0) != 0) {
        VLIBC_LOG("VLIBCListDBSet1(%s) failed " VLIBC_ERR_SUFFIX, szKey, VLIBC_ERR_ARGS);
        return -1;
    }
    return 1;
}

int ShadowLineInsert(VLIBC_BDB *pDb, const char *szKey, int cbKey, const char *szLine, int cbLine, void *)
{
    // The arguments go unchecked here because VEXAUserInsertShadow checks them; its 1, 0 or -1 is
    // passed on as it is.
    return VEXAUserInsertShadow(pDb, szKey, cbKey, szLine, cbLine);
}

int LookUpName(VLIBC_BDB *pdbName, const char *szNameUpper, char *szRealName, int cbRealName, int notFoundCode)
{
    vlibc::Owned<void, VLIBCBdbDataFree> stored;
    size_t cbValue = 0;
    // The key is looked up with its NUL, so it must have been stored that way.
    if (VLIBCBdbGet(pdbName, szNameUpper, std::strlen(szNameUpper) + 1, stored.ptr(), &cbValue) != 0) {
        // An absent name gets the caller's own code and no log line, other failures are logged.
        // Both return 0, so the error code is what tells them apart.
        if (VLIBCErrorCodeGet() == VLIBC_ERR_NOT_FOUND) {
            VLIBC_ERR(notFoundCode);
            return 0;
        }
        VLIBC_LOG("VLIBCBdbGet(%s) failed " VLIBC_ERR_SUFFIX, szNameUpper, VLIBC_ERR_ARGS);
        return 0;
    }
    if (!szRealName) {
        return 1;
    }
    const auto *value = static_cast<const char *>(stored.get());
    // The value need not end in a NUL, so the search for the colon is held to cbValue bytes.
    const std::size_t len = strnlen(value, cbValue);
    const auto *colon = static_cast<const char *>(std::memchr(value, ':', len));
    // Emptied before the checks, so that both failures below leave an empty name. The buffer must
    // have at least one byte.
    szRealName[0] = '\0';
    if (!colon) {
        VLIBC_ERR(VLIBC_ERR_BAD_FORMAT);
        return 0;
    }
    // The name must fit with its NUL; the rest of the record is not copied.
    const auto cbName = static_cast<std::size_t>(colon - value);
    // For "alice:x:1001" cbName is 5, so a buffer of 6 bytes is enough and one of 5 is refused.
    if (cbName + 1 > static_cast<std::size_t>(cbRealName)) {
        VLIBC_ERR(VLIBC_ERR_BUFFER_TOO_SMALL);
        return 0;
    }
    std::memcpy(szRealName, value, cbName);
    szRealName[cbName] = '\0';
    return 1;
}

} // namespace shares::internal
