// Reading one record.
#include <cerrno>
#include <cstdlib>

#include "bdb_int.h"
#include "vlibc/log.h"

// Finds one key and copies its value, passed through the scrambler, into the caller's growable
// buffer. *ppData must be null or heap memory with its capacity in *pcbData, because
// VLIBCBdbDbtCopyout may free or resize it.
int VLIBCBdbGet(VLIBC_BDB *pDb, const void *pKey, size_t cbKey, void **ppData, size_t *pcbData)
{
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    VLIBC_CHECK_ARG(NULL != pDb->db, -1);
    VLIBC_CHECK_ARG(NULL != pKey, -1);
    VLIBC_CHECK_ARG(0 < cbKey, -1);
    VLIBC_CHECK_ARG(NULL != ppData, -1);
    VLIBC_CHECK_ARG(NULL != pcbData, -1);
    DBT key;
    DBT value = {};
    VLIBCBdbDbtSet(&key, pKey, cbKey);
    const int rc = pDb->db->get(pDb->db, &key, &value, 0);
    if (rc < 0) {
        return BDB_CALL_FAILED("get", false, VLIBC_ERR_BDB_READ);
    }
    if (rc > 0) {
        VLIBC_ERR(VLIBC_ERR_NOT_FOUND);
        return -1;
    }
    return VLIBCBdbDbtCopyout(ppData, pcbData, &value, 1);
}

void VLIBCBdbDataFree(void *pData)
{
    std::free(pData);
}
