/*
 * Compares two database files by loading each whole into a sorted map, and separately probes under
 * a shared lock whether the share database opens. The comparison takes no lock itself; the rebuild
 * calls it while holding lock_smb exclusively.
 */
#include <fcntl.h>

#include <map>
#include <string>

#include "share_int.h"
#include "vexa/share.h"
#include "vlibc/bdb.h"
#include "vlibc/lock.h"
#include "vlibc/owner.h"

namespace migration::internal {

namespace {

using Records = std::map<std::string, std::string>;

bool ReadAll(const char *szPath, Records &records)
{
    vlibc::Owned<VLIBC_BDB, VLIBCBdbClose> db(VLIBCBdbOpen(szPath, O_RDONLY, 0));
    if (!db || VLIBCBdbCursorSetType(db.get(), VLIBC_BDB_CURSOR_FIRST) != 0) {
        return false;
    }
    void *key = nullptr;
    void *value = nullptr;
    size_t cbKey = 0;
    size_t cbValue = 0;
    int rc;
    while ((rc = VLIBCBdbCursorGet(db.get(), 0, &key, &cbKey, &value, &cbValue)) == 0) {
        // Lengths are explicit, so NUL bytes inside keys or values count; a repeated key keeps its
        // last value.
        records[std::string(static_cast<const char *>(key), cbKey)] =
            std::string(static_cast<const char *>(value), cbValue);
    }
    // Any other error means a partial read, which must not pass for a complete set of records.
    const bool atEnd = VLIBCErrorCodeGet() == VLIBC_ERR_BDB_NO_MORE;
    VLIBCBdbDataFree(key);
    VLIBCBdbDataFree(value);
    return atEnd;
}

} // namespace

int ShareDbSameRecords(const char *szPath, const char *szOtherPath)
{
    Records one;
    Records other;
    if (!ReadAll(szPath, one) || !ReadAll(szOtherPath, other)) {
        return -1;
    }
    return one == other ? 1 : 0;
}

bool ShareDbFound()
{
    if (VLIBCFileLock(VLIBC_LOCK_SMB | VLIBC_LOCK_SH, 5) != 0) {
        VLIBC_ERR(VLIBC_ERR_LOCK);
        return false;
    }
    VLIBC_BDB *db = VLIBCBdbOpen(kShareDb, O_RDONLY, 0);
    const bool found = db != nullptr;
    if (db) {
        VLIBCBdbClose(db);
    }
    // A failed unlock is recorded but leaves the answer unchanged.
    if (VLIBCFileUnlock(VLIBC_LOCK_SMB) != 0) {
        VLIBC_ERR(VLIBC_ERR_UNLOCK);
    }
    return found;
}

} // namespace migration::internal
