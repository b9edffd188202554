// Closing a record database file.
#include <cerrno>
#include <cstdlib>

#include "bdb_int.h"
#include "vlibc/log.h"

using namespace core::internal;

int VLIBCBdbClose(VLIBC_BDB *pDb)
{
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    int rc = 0;
    // The library writes its dirty pages back here: a failure means records
    // that were reported stored may be missing, so it is reported.
    if (pDb->db && pDb->db->close(pDb->db) != 0) {
        const int err = errno;
        VLIBC_LOG("errno=%d/%m, db->close failed.", err);
        VLIBC_ERR(err == EROFS ? VLIBC_ERR_BDB_CLOSE_READ_ONLY : ErrnoCode(err, true, VLIBC_ERR_WRITE));
        rc = -1;
    }
    std::free(pDb);
    return rc;
}
