// Storing one record, its value scrambled.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "bdb_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace core::internal;

namespace {

bool SameKey(const DBT &a, const void *pKey, size_t cbKey)
{
    return a.size == cbKey && std::memcmp(a.data, pKey, cbKey) == 0;
}

// A hidden key holds one record even in a file with duplicates. The new
// record goes in first, so that a failure leaves the old one; the other
// records of the key are removed after it. (The library's in-place
// replacement at the cursor loses a record that is alone on its page, so it
// is not used.)
int PutHiddenDup(VLIBC_BDB *pDb, DBT *key, const DBT *value)
{
    DB *db = pDb->db;
    if (db->put(db, key, value, 0) != 0) {
        return BDB_CALL_FAILED("put", true, VLIBC_ERR_BDB_STORE);
    }
    // Removing the older records uses the library's cursor; a walk that has
    // not begun must still start at the first record.
    if (pDb->cursorState == 0) {
        pDb->cursorState = 1;
    }
    DBT at = *key;
    DBT atValue = {};
    bool kept = false;
    for (int rc = db->seq(db, &at, &atValue, R_CURSOR);; rc = db->seq(db, &at, &atValue, R_NEXT)) {
        if (rc < 0) {
            return BDB_CALL_FAILED("seq", false, VLIBC_ERR_BDB_READ);
        }
        if (rc > 0 || !SameKey(at, key->data, key->size)) {
            return 0;
        }
        if (!kept && atValue.size == value->size && std::memcmp(atValue.data, value->data, value->size) == 0) {
            kept = true;
            continue;
        }
        if (db->del(db, &at, R_CURSOR) != 0) {
            return BDB_CALL_FAILED("del", true, VLIBC_ERR_BDB_DELETE);
        }
    }
}

} // namespace

int VLIBCBdbSet(VLIBC_BDB *pDb, const void *pKey, size_t cbKey, const void *pData, size_t cbData)
{
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    VLIBC_CHECK_ARG(NULL != pDb->db, -1);
    VLIBC_CHECK_ARG(NULL != pKey, -1);
    VLIBC_CHECK_ARG(0 < cbKey, -1);
    VLIBC_CHECK_ARG(NULL != pData, -1);
    VLIBC_CHECK_ARG(0 < cbData, -1);

    const vlibc::UniqueMalloc<void> scrambled(std::calloc(cbData, 1));
    if (!scrambled) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    void *out = scrambled.get();
    size_t cbOut = cbData;
    if (VLIBCBdbDbtEncode(pData, cbData, &out, &cbOut) != 0) {
        return -1;
    }
    DBT key;
    DBT value;
    VLIBCBdbDbtSet(&key, pKey, cbKey);
    VLIBCBdbDbtSet(&value, scrambled.get(), cbOut);
    // Without duplicates the library replaces an existing record itself.
    if (pDb->allowDup && KeyIsHidden(pKey, cbKey)) {
        return PutHiddenDup(pDb, &key, &value);
    }
    if (pDb->db->put(pDb->db, &key, &value, 0) != 0) {
        return BDB_CALL_FAILED("put", true, VLIBC_ERR_BDB_STORE);
    }
    return 0;
}
