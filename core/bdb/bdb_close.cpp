// Closing a record database file.
#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "bdb_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace core::internal;

int VLIBCBdbClose(VLIBC_BDB *pDb)
{
    VLIBC_CHECK_ARG(((void *)0) != pDb, -1);
    int rc = 0;
    // A file the open made is known by its descriptor before the library
    // closes it.
    struct stat stMade;
    const int libFd = pDb->szCreated && pDb->db ? pDb->db->fd(pDb->db) : -1;
    const bool made = libFd >= 0 && fstat(libFd, &stMade) == 0;
    // The library writes its dirty pages back here: a failure means records
    // that were reported stored may be missing, so it is reported.
    if (pDb->db && pDb->db->close(pDb->db) != 0) {
        const int err = errno;
        VLIBC_LOG("errno=%d/%m, db->close failed.", err);
        VLIBC_ERR(err == EROFS ? VLIBC_ERR_BDB_CLOSE_READ_ONLY : ErrnoCode(err, true, VLIBC_ERR_WRITE));
        rc = -1;
        // The library lets go of its pages and memory only once it has
        // written and synced them; until then it keeps its descriptor open
        // (its last act is to close it). A file this handle made is taken
        // away below, so its pages may as well go to a file in memory: the
        // library's descriptor is pointed at one and the close done again.
        if (made && fcntl(libFd, F_GETFD) != -1) {
            const vlibc::UniqueFd sink(memfd_create("discarded", MFD_CLOEXEC));
            if (sink && dup3(sink.get(), libFd, O_CLOEXEC) == libFd && pDb->db->close(pDb->db) != 0) {
                VLIBC_LOG("errno=%d/%m, db->close of a discarded file failed.", errno);
            }
        }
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
