// Record database files: btree files of the 4.4BSD `db` library (Berkeley
// DB 1.85) whose values are stored scrambled. Keys beginning with "#" are
// hidden bookkeeping records that a cursor walk can pass over.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstddef>

#include "vlibc/db185.h"
#include "vlibc/list.h"

// Positioning of the next VLIBCBdbCursorGet.
enum : int {
    VLIBC_BDB_CURSOR_SET = 1, // at the given key or the next greater one
    VLIBC_BDB_CURSOR_FIRST = 2,
    VLIBC_BDB_CURSOR_LAST = 3,
    VLIBC_BDB_CURSOR_NEXT = 4,
    VLIBC_BDB_CURSOR_PREV = 5,
};

// Error codes of the record databases, beside the core ones of
// vlibc/error_state.h (a file of another format is VLIBC_ERR_DB_FORMAT there).
enum : int {
    VLIBC_ERR_BDB_IO = 0x6C00,              // input/output error of the file
    VLIBC_ERR_BDB_CLOSE_READ_ONLY = 0x8400, // closed on a read-only file system
    VLIBC_ERR_BDB_INTERRUPTED = 0xA700,     // a library call was interrupted
    VLIBC_ERR_BDB_READ = 0xB200,            // get or seq failed
    VLIBC_ERR_BDB_STORE = 0xB300,           // put failed
    VLIBC_ERR_BDB_DELETE = 0xB400,          // del failed
    VLIBC_ERR_BDB_NO_MORE = 0xB500,         // a cursor walk has no more records
};

extern "C" {

// One open record database file, released by VLIBCBdbClose.
typedef struct {
    DB *db;
    int cursorType;
    // Kept by the functions below: whether the file allows duplicates, and
    // the library cursor's state (0 untouched, 1 moved by a store before any
    // walk, 2 a walk has read).
    int allowDup;
    int cursorState;
    // The path of the file when this open made it, else NULL: a file made
    // here that was never written whole is taken away again by the close.
    char *szCreated;
} VLIBC_BDB;

// Opens (with O_CREAT, creates) the file. Flags as for open: O_RDONLY or
// O_RDWR with O_CREAT, O_EXCL, O_TRUNC, O_NONBLOCK (O_NOFOLLOW and O_CLOEXEC
// are always in force); anything else is refused with VLIBC_ERR_BAD_ARGUMENT. A symbolic
// link in the last component is refused. A new file gets mode 0666 less the
// umask. NULL on failure: VLIBC_ERR_NOT_REGULAR no such file, VLIBC_ERR_PERMISSION no access, VLIBC_ERR_NO_SPACE no
// space, VLIBC_ERR_OPEN other; VLIBC_ERR_DB_FORMAT when the file is not a database of this
// format. An open for writing (O_RDWR) then renames that file to
// "<path>.<YYYYmmddHHMMSS>" (a "-N" suffix when that name is taken) so that
// nothing is lost; an open to read (O_RDONLY) never moves, renames or
// removes a file. A file that this open created is removed again when the
// open fails, and by VLIBCBdbClose when nothing was written to it or it
// could not be written whole: opening a database that is not there leaves
// none behind unless a record reached it.
VLIBC_BDB *VLIBCBdbOpen(const char *szPath, int iFlags, int fAllowDup);
// As VLIBCBdbOpen, with the mode of a new file given (0600 for files that
// hold secrets).
VLIBC_BDB *VLIBCBdbOpenMode(const char *szPath, int iFlags, int fAllowDup, mode_t mode);

// Closes the file and frees the handle (also when the close fails). 0, or
// -1 when the file could not be written back or for a NULL handle.
int VLIBCBdbClose(VLIBC_BDB *pDb);

// The plain value of the key in *ppData, a heap buffer grown as needed, its
// length in *pcbData. 0; -1 with VLIBC_ERR_NOT_FOUND when the key is absent.
int VLIBCBdbGet(VLIBC_BDB *pDb, const void *pKey, size_t cbKey, void **ppData, size_t *pcbData);
// Releases a buffer filled by VLIBCBdbGet or VLIBCBdbCursorGet (NULL allowed).
void VLIBCBdbDataFree(void *pData);

// Stores the value under the key (an existing record is overwritten, or a
// duplicate added when the file allows them; a hidden key always holds one
// record). 0 or -1.
int VLIBCBdbSet(VLIBC_BDB *pDb, const void *pKey, size_t cbKey, const void *pData, size_t cbData);

// 0; -1 with VLIBC_ERR_NOT_FOUND when the key is absent.
int VLIBCBdbDelete(VLIBC_BDB *pDb, const void *pKey, size_t cbKey);

// 0; -1 with VLIBC_ERR_BAD_ARGUMENT for a NULL handle or a type outside 1 to 5.
int VLIBCBdbCursorSetType(VLIBC_BDB *pDb, int iType);

// The record at the cursor type's position: the key as stored, the value
// plain, each in a growable heap buffer with its length. For the type "set"
// the key buffer holds the search key. Each read leaves the type at the
// next move of the walk (set and first become next, last becomes prev), so
// a walk chooses its start once and then reads until the end. With
// fSkipHidden hidden records are passed over. 0; -1 with VLIBC_ERR_BDB_NO_MORE when there
// are no more records (the normal end of a walk).
int VLIBCBdbCursorGet(VLIBC_BDB *pDb, int fSkipHidden, void **ppKey, size_t *pcbKey, void **ppData, size_t *pcbData);

// The hidden sync time "#VEXA@SYNC@TIME" (4 bytes, little-endian).
int VLIBCBdbConfSyncTimeSet(VLIBC_BDB *pDb, time_t tTime);
// 0 with the 4 stored bytes in a new heap buffer; -1 (VLIBC_ERR_BAD_FORMAT when the stored
// value is not 4 bytes long).
int VLIBCBdbConfSyncTimeGet(VLIBC_BDB *pDb, void **ppData);
// Stores the modification time of the file under "#VEXA@SYNC@TIME@<path>"
// (with the key's NUL). 0 or -1 (VLIBC_ERR_BUFFER_TOO_SMALL for a path over 239 bytes, VLIBC_ERR_STAT).
int VLIBCBdbFileSyncTimeSet(VLIBC_BDB *pDb, const char *szFileName);
// 1 when the stored sync time differs from tTime, 0 when equal, -1 when it
// cannot be read.
int VLIBCBdbIsNeedToRebuild(VLIBC_BDB *pDb, time_t tTime);

// Stores the whole block of the list (VLIBCSzListDBPack) under the key
// upper-cased, with its NUL, preceded by "#" when fHidden. 0 or -1.
int VLIBCListDBSet1(VLIBC_BDB *pDb, const char *szKey, const VLIBC_SZ_LIST *pList, int fHidden);
// VLIBCListDBSet1 with the key hidden.
int VLIBCListDBSetMeta(VLIBC_BDB *pDb, const char *szKey, const VLIBC_SZ_LIST *pList);

// A heap copy (free with VLIBCBdbDataFree) of the list's block of cbBlock
// bytes, its header words and item offsets little-endian 32-bit, offsets
// counted from the block's first byte. cbBlock must be the list's
// blockSize. NULL (VLIBC_ERR_BAD_ARGUMENT, VLIBC_ERR_OUT_OF_MEMORY).
void *VLIBCSzListDBPack(const VLIBC_SZ_LIST *pList, int cbBlock);
// A list (free with VLIBCSzListFree) from the stored form of cbData bytes,
// as a list record's value holds it; NULL with VLIBC_ERR_BAD_FORMAT when its words do not
// describe a block of that length (offsets outside it, the free gap over
// the items or the strings, the last byte not a NUL, an unknown order).
VLIBC_SZ_LIST *VLIBCSzListDBUnpack(const void *pData, size_t cbData);
}
