// Deleting the records of one key.
#include <cerrno>

#include "bdb_int.h"
#include "vlibc/log.h"

// Deletes through the library's del call and maps its three-way result: negative is a library
// failure, positive means the key was absent and is reported as not found, zero is success.
int VLIBCBdbDelete(VLIBC_BDB *pDb, const void *pKey, size_t cbKey)
{
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    VLIBC_CHECK_ARG(NULL != pDb->db, -1);
    VLIBC_CHECK_ARG(NULL != pKey, -1);
    VLIBC_CHECK_ARG(0 < cbKey, -1);
    DBT key;
    VLIBCBdbDbtSet(&key, pKey, cbKey);
    const int rc = pDb->db->del(pDb->db, &key, 0);
    if (rc < 0) {
        return BDB_CALL_FAILED("del", true, VLIBC_ERR_BDB_DELETE);
    }
    if (rc > 0) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return -1;
    }
    return 0;
}
