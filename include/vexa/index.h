// The share side of the file index: a share's index database and its queue
// of pending file operations in the share's @eaDir store, the requests that
// tell the file-index daemon when a share's index is switched on or off
// (the UNIX stream socket "/tmp/fileindexd.sck"), and the room test before
// an index is switched on.
#pragma once

#include <stdint.h>

enum : int {
    VEXA_ERR_FINDEX_NOT_SUPPORTED = 0xD100, // the platform has no file indexing ("supportfileindex")
    VEXA_ERR_FINDEX_OFF = 0xD200,           // the share's index is off
};

// Operations of VEXAIndexFindexAdd and the queue line each one writes.
enum : int {
    VEXA_FINDEX_OP_ADD = 1,     // "a:PATH"
    VEXA_FINDEX_OP_DELETE = 2,  // "d:PATH"
    VEXA_FINDEX_OP_RECYCLE = 3, // "A:PATH" moved into the recycle bin
    VEXA_FINDEX_OP_RENAME = 4,  // "N:OLD:NEW"
    VEXA_FINDEX_OP_UPDATE = 5,  // "U:PATH"
    VEXA_FINDEX_OP_RESTORE = 6, // "D:PATH" moved out of the recycle bin
    VEXA_FINDEX_OP_NONE = 7,    // nothing
    VEXA_FINDEX_OP_REBUILD = 8, // "R:" the whole share
};

// Operations of VEXAShareFindexSet and commands of VEXAIndexFindexNotify.
enum : int {
    VEXA_FINDEX_SET_ON = 1,
    VEXA_FINDEX_SET_OFF = 2,
    VEXA_FINDEX_NOTIFY_ON = 0,
    VEXA_FINDEX_NOTIFY_OFF = 1,
};

// The name field of a request: at most 492 characters and their NUL.
enum : int { VEXA_FINDEX_NAME_SIZE = 493 };

extern "C" {

// The request of the file-index daemon: 500 bytes in host byte order, every
// byte zeroed before it is filled. The reply is one int32_t, negative for a
// failure.
typedef struct _tag_VEXA_FINDEX_REQUEST {
    int32_t command;                    // VEXA_FINDEX_NOTIFY_*
    char szName[VEXA_FINDEX_NAME_SIZE]; // share name, NUL-terminated; all zero without one
    char reserved[3];
} VEXA_FINDEX_REQUEST;

// 1 when the share path's volume has room for an index (10 MiB or more
// available), 0 when not; -1 (VLIBC_ERR_BAD_ARGUMENT, VEXA_ERR_SHARE_VOLUME_MISSING, a failed statfs).
int VEXAIndexFindexIsSpaceEnough(const char *szSharePath);
// Switches the share's index on (1) or off (any other value): 0; -1
// (VLIBC_ERR_BAD_ARGUMENT, VEXA_ERR_FINDEX_NOT_SUPPORTED, the share read's code; a share on a USB or eSATA volume
// has no index and gives -1 without a code).
int VEXAShareFindexSet(const char *szName, int iOp);
// The index database path or the queue path of the share in the buffer:
// the path's length; -1 (VLIBC_ERR_BAD_ARGUMENT, the share read's or path builder's code).
int VEXAShareFindexDBPathGet(const char *szName, char *szOutDBPath, int cbOutLen);
int VEXAShareFindexQueuePathGet(const char *szName, char *szOutQuenePath, int cbOutLen);
// Queues the operation for the share that holds the path (szNewPath only
// for a rename); failures are recorded (VEXA_ERR_FINDEX_NOT_SUPPORTED, VLIBC_ERR_BAD_ARGUMENT also for a path
// with a line break, VEXA_ERR_FINDEX_OFF) and logged.
void VEXAIndexFindexAdd(const char *szPath, const char *szNewPath, int op);
// Tells the daemon the share's index was switched on (0) or off (1): 0
// when it accepted; -1 (VEXA_ERR_FINDEX_NOT_SUPPORTED, VLIBC_ERR_OPEN no socket or connection, VLIBC_ERR_WRITE
// request not written whole, VLIBC_ERR_READ reply not read whole, or a negative
// reply).
int VEXAIndexFindexNotify(const char *szName, int iCommand);

// Reads the five support flags of the platform defaults (once a process).
void FindexSupportFlagsLoad(void);
// 1 when the platform supports any media indexing; 0.
int FindexIsAnyMediaSupported(void);
// 1 when the share that holds the path has its index on; 0.
int FindexShareIsIndexed(const char *szPath);

// The absolute path (the working folder before a relative one), resolved
// when it exists: a new heap text the caller frees with free, or NULL.
char *FindexRealPathGet(const char *szPath);
// 1 when the absolute path lies inside a volume that is indexed and is none
// of the store's own files; 0.
int FindexIsIndexablePath(const char *szPath);
// 1 when the path lies in the share's recycle folder "#recycle"; 0.
int FindexIsRecyclePath(const char *szSharePath, const char *szPath);
}
