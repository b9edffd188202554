// Reading one record.
#include <cerrno>
#include <cstdlib>

#include "bdb_int.h"
#include "vlibc/log.h"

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
        return VLIBC_BDB_CALL_FAILED("get", false, 0xB200);
    }
    if (rc > 0) {
        VLIBC_ERR(0x2000);
        return -1;
    }
    return VLIBCBdbDbtCopyout(ppData, pcbData, &value, 1);
}

void VLIBCBdbDataFree(void *pData)
{
    std::free(pData);
}
