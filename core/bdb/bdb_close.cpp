// Closing a record database file.
#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include "bdb_int.h"
#include "vlibc/log.h"

using namespace core::internal;

int VLIBCBdbClose(VLIBC_BDB *pDb)
{
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    int rc = 0;
    // A file the open made is known by its descriptor before the library
    // closes it.
    struct stat stMade;
    const bool made = pDb->szCreated && pDb->db && fstat(pDb->db->fd(pDb->db), &stMade) == 0;
    // The library writes its dirty pages back here: a failure means records
    // that were reported stored may be missing, so it is reported.
    if (pDb->db && pDb->db->close(pDb->db) != 0) {
        const int err = errno;
        VLIBC_LOG("errno=%d/%m, db->close failed.", err);
        VLIBC_ERR(err == EROFS ? VLIBC_ERR_BDB_CLOSE_READ_ONLY : ErrnoCode(err, true, VLIBC_ERR_WRITE));
        rc = -1;
    }
    // A database made by this handle that holds nothing (it was opened only
    // to read, or nothing was stored) or that could not be written whole
    // (the disk is full) is no database: it is taken away, so that no empty
    // or partial file stands where none was before.
    if (made) {
        struct stat now;
        if (lstat(pDb->szCreated, &now) == 0 && (rc != 0 || now.st_size == 0)) {
            RemoveIfStill(pDb->szCreated, stMade);
        }
    }
    std::free(pDb->szCreated);
    std::free(pDb);
    return rc;
}
