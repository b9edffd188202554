// Shared folders: the share record VEXA_SHARE, the share database
// "/usr/vexa/etc/vexashare.db" keyed by the upper-cased share name, the
// rules of share names, kinds and folders, and the walks over the database.
#pragma once

#include <stddef.h>

#include "vlibc/bdb.h"
#include "vlibc/list.h"

// Error codes of the share family (core codes such as VLIBC_ERR_BAD_ARGUMENT, VLIBC_ERR_OUT_OF_MEMORY,
// VLIBC_ERR_LOCK, VLIBC_ERR_UNLOCK, VLIBC_ERR_OPEN and VLIBC_ERR_BAD_FORMAT are named in vlibc/error_state.h).
enum : int {
    VEXA_ERR_SHARE_NAME_INVALID = 0x1200,
    VEXA_ERR_SHARE_EXISTS = 0x1300,
    VEXA_ERR_SHARE_NOT_FOUND = 0x1400,
    VEXA_ERR_SHARE_VOLUME_MISSING = 0x8300, // volume not mounted or its root missing
    VEXA_ERR_SHARE_PATH_NOT_ABSOLUTE = 0x9A00,
    VEXA_ERR_SHARE_PATH_ERROR = 0xBE00,      // the path has no volume root or no last component
    VEXA_ERR_SHARE_ACL_UNSUPPORTED = 0xD700, // the volume carries no access-control lists
    VEXA_ERR_SHARE_ENCRYPT_DENIED = 0xE800,  // encryption not allowed for this share or volume
};

// Status bits of VEXA_SHARE.status.
enum : int {
    VEXA_SHARE_STATUS_LOCKED = 0x1, // encrypted share whose key is not mounted
    VEXA_SHARE_STATUS_ENCRYPTED = 0x2,
    VEXA_SHARE_STATUS_AUTODECRYPT = 0x4,
    VEXA_SHARE_STATUS_DISABLED = 0x8,
    VEXA_SHARE_STATUS_MEDIAINDEX = 0x20,
    VEXA_SHARE_STATUS_FILEINDEX = 0x40,
    VEXA_SHARE_STATUS_ACL = 0x80,
    VEXA_SHARE_STATUS_RECYCLE = 0x100,
    VEXA_SHARE_STATUS_RECYCLE_ADMIN_ONLY = 0x200,
    VEXA_SHARE_STATUS_HIDE_UNREADABLE = 0x400,
    VEXA_SHARE_STATUS_WIN_SHARE = 0x800,
    VEXA_SHARE_STATUS_SKIP_SMB_PERM = 0x1000,
};

// FTP restriction bits of VEXA_SHARE.ftpFlags.
enum : int {
    VEXA_SHARE_FTP_NO_LIST = 0x1,
    VEXA_SHARE_FTP_NO_MODIFY = 0x2,
    VEXA_SHARE_FTP_NO_DOWNLOAD = 0x4,
};

// Share location kinds of VEXAShareLocTypeGet.
enum : int {
    VEXA_SHARE_LOC_UNKNOWN = 0,
    VEXA_SHARE_LOC_INTERNAL = 1,
    VEXA_SHARE_LOC_EXTERNAL = 2,          // USB or eSATA volume
    VEXA_SHARE_LOC_EXTERNAL_SHAREBIN = 3, // USB or eSATA volume, below "@sharebin"
    VEXA_SHARE_LOC_GLUSTER = 4,
};

// Share name kinds of ShareNameTypeGet.
enum : int {
    VEXA_SHARE_NAME_NULL = -1,
    VEXA_SHARE_NAME_ORDINARY = 0,
    VEXA_SHARE_NAME_SYSTEM = 1,
    VEXA_SHARE_NAME_RESERVED = 2,
    VEXA_SHARE_NAME_NO_INTERNAL_DISKS = 8,
    VEXA_SHARE_NAME_USB = 10,
    VEXA_SHARE_NAME_SATA = 18,
};

// Share type bits of VEXAShareDBEnumTypeMatched and VEXAShareEnumByType.
enum : int {
    VEXA_SHARE_TYPE_ORDINARY = 0x1, // internal, not encrypted
    VEXA_SHARE_TYPE_USB = 0x2,      // a whole USB volume
    VEXA_SHARE_TYPE_SATA = 0x4,
    VEXA_SHARE_TYPE_GLUSTER = 0x8,
    VEXA_SHARE_TYPE_ENC_LOCKED = 0x100,
    VEXA_SHARE_TYPE_ENC_UNLOCKED = 0x200,
    VEXA_SHARE_TYPE_ALL = 0x30F,
};

// Answers of a VEXAShareEnum filter; any other value passes the share over.
enum : int {
    VEXA_SHARE_ENUM_TAKE = 0,
    VEXA_SHARE_ENUM_STOP = 2,
    VEXA_SHARE_ENUM_FAIL = 3,
};

// Attribute kinds of the lookup by attribute.
enum : int {
    VEXA_SHARE_ATTR_PATH = 1,
};

// The key buffer of the database: the upper-cased name and its NUL.
enum : int { VEXA_SHARE_KEY_MAX = 492 };

extern "C" {

// One share. A record made by VEXAShareAlloc or a reading call is one heap
// block (header and strings) released with VEXAShareFree; its empty strings
// point at a zero byte of the block, never NULL. A caller may build one
// with its own string pointers (NULL allowed for the comment and the lists)
// to hand to VEXAShareAlloc or VEXAShareDBSet. cbPacked is kept by these
// functions: a record handed back to a reading call for reuse must be one
// they made.
typedef struct _tag_VEXA_SHARE {
    char *szName; // as the user spelled it
    char *szComment;
    char *szPath;          // absolute folder path
    char *szInvalidUsers;  // comma list of users and "@"groups denied access
    char *szWriteList;     // read-write users and groups
    char *szReadList;      // read-only users and groups
    int version;           // 2 for every record VEXAShareAlloc builds
    int browseable;        // 1 visible in browse lists, 0 hidden
    int ftpFlags;          // VEXA_SHARE_FTP_*
    int status;            // VEXA_SHARE_STATUS_*
    unsigned int cbPacked; // bytes of the packed database value
    int keyLength;         // encryption key length, 16 or 32
} VEXA_SHARE, *PVEXA_SHARE;

// An open share database, made by VEXAShareDBOpen and released by
// VEXAShareDBClose. The buffers serve the cursor walk.
typedef struct _tag_VEXA_SHARE_DB {
    VLIBC_BDB *pDb;
    void *pKey;
    size_t cbKey;
    void *pValue;
    size_t cbValue;
} VEXA_SHARE_DB;

// Filter of VEXAShareEnum: called with each share and the argument.
typedef struct _tag_VEXA_SHARE_FILTER {
    int (*pfnFilter)(const VEXA_SHARE *pShare, void *pArg);
    void *pArg;
} VEXA_SHARE_FILTER;

// A one-block copy with version 2 and a fresh cbPacked; NULL (VLIBC_ERR_BAD_ARGUMENT for a
// missing name or path or a negative browseable or ftpFlags, VEXA_ERR_SHARE_NAME_INVALID,
// VEXA_ERR_SHARE_PATH_NOT_ABSOLUTE, VLIBC_ERR_OUT_OF_MEMORY).
VEXA_SHARE *VEXAShareAlloc(const VEXA_SHARE *pShare);
void VEXAShareFree(VEXA_SHARE *pShare);

// The thirteen NUL-terminated texts of the database value in a new heap
// block of pShare->cbPacked bytes (free with free); NULL (VLIBC_ERR_BAD_ARGUMENT also for a
// record whose cbPacked does not match its strings, VLIBC_ERR_OUT_OF_MEMORY).
void *VEXAShareDBPack(const VEXA_SHARE *pShare);
// Unpacks a stored value of cbValue bytes into *ppShare (NULL: a new record;
// else a record of these functions, reused and grown). 0; -1 with VLIBC_ERR_BAD_FORMAT
// for a value that is not exactly thirteen texts with numbers where they
// belong and its own length in field 12.
int VEXAShareDBUnPack(const void *pValue, size_t cbValue, VEXA_SHARE **ppShare);

// Opens the database read-write (created when missing) when the process can
// be root, else read-only; NULL (VLIBC_ERR_OUT_OF_MEMORY or the database layer's code).
VEXA_SHARE_DB *VEXAShareDBOpen(void);
// Closes and frees: 0; -1 (VLIBC_ERR_BAD_ARGUMENT for NULL, or the database layer's code
// when the file could not be written back; the handle is freed anyway).
int VEXAShareDBClose(VEXA_SHARE_DB *pShareDb);

// 0 with the stored share in *ppShare; -1 (VEXA_ERR_SHARE_NOT_FOUND when not stored).
int VEXAShareDBGet(VEXA_SHARE_DB *pShareDb, const char *szName, VEXA_SHARE **ppShare);
// Stores the share. Without an old name a share of the same upper-cased
// name must not exist (VEXA_ERR_SHARE_EXISTS). With one, the share is renamed (VEXA_ERR_SHARE_EXISTS
// when the new name is another stored share) or, for the same name,
// rewritten in place; the old key goes only once the new record is stored.
// 0; -1.
int VEXAShareDBSet(VEXA_SHARE_DB *pShareDb, const char *szOldName, const VEXA_SHARE *pShare);
// 0; -1 (VLIBC_ERR_NOT_FOUND when absent, or the database layer's code).
int VEXAShareDBDelete(VEXA_SHARE_DB *pShareDb, const char *szName);
// Whether the upper-cased key (cbKey bytes, no NUL) is stored: 1, with the
// stored name in the buffer when one is given; 0 not stored (VEXA_ERR_SHARE_NOT_FOUND); -1 on
// a database error, a name that does not fit the buffer (VLIBC_ERR_BUFFER_TOO_SMALL, buffer
// emptied) or a stored value without a whole name (VLIBC_ERR_BAD_FORMAT, buffer emptied).
int VEXAShareDBCheckExists(VEXA_SHARE_DB *pShareDb, const char *szKey, int cbKey, char *szName, int cbName);
// The next share of the walk (hidden keys skipped) in *ppShare: 0; -1 with
// the database layer's end code VLIBC_ERR_BDB_NO_MORE at the end, another code on error.
int VEXAShareDBCursorGet(VEXA_SHARE_DB *pShareDb, VEXA_SHARE **ppShare);
// Reads one share under lock_smb held shared: 0; -1 (VLIBC_ERR_LOCK, VLIBC_ERR_OPEN, VEXA_ERR_SHARE_NOT_FOUND).
int VEXAShareGet(const char *szName, VEXA_SHARE **ppShare);

// Name rules.
int VEXAShareNameIsValid(const char *szName);
int VEXAShareNameIsValidForCreate(const char *szName);
// VEXA_SHARE_STATUS_MEDIAINDEX for the default media-index names, else 0.
int VEXAShareDefaultStatusGet(const char *szName);
int VEXAShareIsSystemShare(const char *szName);
// 1 for a reserved smb.conf section, 0 for a share section; -1 (VLIBC_ERR_BAD_ARGUMENT).
int VEXAShareSectionTypeGet(const char *szSection);
// VEXA_SHARE_NAME_*.
int ShareNameTypeGet(const char *szName);

// Location kind of a share path (VEXA_SHARE_LOC_*); 0 with VLIBC_ERR_BAD_ARGUMENT for NULL.
int VEXAShareLocTypeGet(const char *szPath);
// 1 when the stored share is a whole USB volume; 0 otherwise or unreadable.
int VEXAShareIsUsbShare(const char *szName);
// 1 when the stored share's path begins with "/volumeSATA"; 0 otherwise.
int VEXAShareIsSataShare(const char *szName);
// 1 when the share lies on a clustered volume; 0 otherwise.
int VEXAShareIsGlusterShare(const VEXA_SHARE *pShare);

// Folder paths, each 0 with the path in the buffer; -1 (VLIBC_ERR_BAD_ARGUMENT, VLIBC_ERR_BUFFER_TOO_SMALL for
// a buffer too small, and as stated).
int VEXASharePathGetByName(const char *szName, char *szPath, int cbPath);
// The path's volume root (VEXA_ERR_SHARE_PATH_ERROR when it has none).
int VEXAShareNamePathGet(const char *szSharePath, char *szVolPath, int sizeVolPath);
// The folder the shares of the path's volume live in: the volume root, or
// on an external disk of a model without internal disks its "@sharebin",
// made when missing (VEXA_ERR_SHARE_VOLUME_MISSING volume root missing, VLIBC_ERR_WRITE not made).
int VEXAShareBinPathGet(const char *szSharePath, char *szBinPath, int cbBinPath);
// The encrypted store beside the share folder: "<dir>/@<name>@" (VEXA_ERR_SHARE_PATH_ERROR
// for a path without a last component).
int VEXAShareEncryptionPathGet(const char *szSharePath, char *szEncPath, int cbEncPath);
// 1 directory, 0 missing or not a directory, -1 (VLIBC_ERR_BAD_ARGUMENT for a path that is
// not absolute or is "/" alone; a failed stat other than a missing path).
int VEXAShareCheckFolderState(const char *szPath);

// Status-bit accessors: 0 with the bit as 0 or 1 in *pValue; -1 (VLIBC_ERR_BAD_ARGUMENT).
int VEXAShareIsEncryptionGet(const VEXA_SHARE *pShare, int *pValue);
int VEXAShareIsEncryptedGet(const VEXA_SHARE *pShare, int *pValue); // encrypted and locked
int VEXAShareIsAutodecryptGet(const VEXA_SHARE *pShare, int *pValue);
int VEXAShareFileIndexStatusGet(const VEXA_SHARE *pShare, int *pValue);
int VEXAShareAclStatusGet(const VEXA_SHARE *pShare, int *pValue);
int VEXAShareRecycleStatusGet(const VEXA_SHARE *pShare, int *pValue);
int VEXAShareRecycleAdminOnlyStatusGet(const VEXA_SHARE *pShare, int *pValue);
int VEXAShareIsWinShareGet(const VEXA_SHARE *pShare, int *pValue);
int VEXAShareIsSkipSmbPermGet(const VEXA_SHARE *pShare, int *pValue);
// 1 sets the bit, any other value clears it: 0; -1 (VLIBC_ERR_BAD_ARGUMENT).
int VEXAShareRecycleStatusSet(VEXA_SHARE *pShare, int iValue);
int VEXAShareRecycleAdminOnlyStatusSet(VEXA_SHARE *pShare, int iValue);
// The name or the path; NULL (VLIBC_ERR_BAD_ARGUMENT).
const char *VEXAShareNameGet(const VEXA_SHARE *pShare);
const char *VEXASharePathGet(const VEXA_SHARE *pShare);

// Walks under lock_smb held shared. The number of names pushed; -1 (VLIBC_ERR_BAD_ARGUMENT,
// VLIBC_ERR_LOCK, VLIBC_ERR_OPEN, a failed push, a filter's VEXA_SHARE_ENUM_FAIL, or the
// code of a database error: a walk that breaks off is never a short list).
int VEXAShareEnum(VLIBC_SZ_LIST **ppList, const VEXA_SHARE_FILTER *pFilter);
int VEXAShareEnumByType(VLIBC_SZ_LIST **ppList, int iTypeMask);
// 0 when the share is of one of the mask's types; -1 when not or for bad
// arguments (VLIBC_ERR_BAD_ARGUMENT: NULL, or a mask with no type bit or any other bit).
int VEXAShareDBEnumTypeMatched(const VEXA_SHARE *pShare, int iTypeMask);
// The share that holds the path: 0 with it in *ppShare; -1 (VEXA_ERR_SHARE_NOT_FOUND none).
int VEXAShareGetByAttrStr(const char *szShareAttr, int iAttrKind, VEXA_SHARE **ppShare);
// As VEXAShareGetByAttrStr on an open database, walking on from its cursor.
int VEXAShareDBGetByAttrStr(VEXA_SHARE_DB *pShareDb, const char *szShareAttr, int iAttrKind, VEXA_SHARE **ppShare);
// 1 when the share exists, is not disabled and not encrypted and locked.
int VEXAShareIsAvailable(const char *szName);

// Whether the record may be stored where its folder lies: 0; -1 (VLIBC_ERR_BAD_ARGUMENT
// missing data or inconsistent bits, VEXA_ERR_SHARE_PATH_ERROR path, volume or location,
// VEXA_ERR_SHARE_NAME_INVALID name, VEXA_ERR_SHARE_ACL_UNSUPPORTED no access-control lists there,
// VEXA_ERR_SHARE_ENCRYPT_DENIED encryption not allowed).
int VEXAShareValidate(const VEXA_SHARE *pShare);
// 1 when the share can carry the system's access-control lists; 0.
int VEXAShareIsAclShare(const VEXA_SHARE *pShare);
// Kinds of ShareAclSupportCheck.
enum : int {
    VEXA_SHARE_ACL_CHECK_VOLUME = 1, // the kernel's volume test
    VEXA_SHARE_ACL_CHECK_OTHER = 2,  // the kernel's second test
    VEXA_SHARE_ACL_CHECK_PATH = 3,   // the volume test and the share part of the path
};
// 1 when the kernel reports access-control support for the path; 0 (the
// recorded code cleared first; VLIBC_ERR_BAD_ARGUMENT for another kind).
int ShareAclSupportCheck(const char *szPath, int iValue, int iKind);
// 1 for a name whose share never carries access-control lists (the
// supported photo and surveillance services' shares, "usbshare" and
// "satashare" names; also NULL, with VLIBC_ERR_BAD_ARGUMENT); 0.
int ShareIsNonAclName(const char *szName);
// Pushes the share names of the supported photo and surveillance services:
// 1; -1 (VLIBC_ERR_BAD_ARGUMENT, or a service setting not read, the walk still completed).
int ShareNonAclNamesGet(VLIBC_SZ_LIST **ppList);
}
