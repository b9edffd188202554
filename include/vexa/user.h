// The user database: caches of the account files in record database files
// under "/tmp", keyed by the upper-cased user name, rebuilt whole when a
// file is damaged or a source file changed since the cache was built; and
// the separate secret cache of the Samba password file.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include "vlibc/bdb.h"

// Account kinds of a name (VEXAGetAuthType); 0 for NULL.
enum : int {
    AUTH_LOCAL = 1,   // a local account
    AUTH_DOMAIN = 2,  // a name with a backslash: a Windows domain account
    AUTH_AT_NAME = 8, // a name with "@"
};

// Error codes of the account caches.
enum : int {
    VEXA_ERR_ACCOUNT_EMPTY_NAME = 0x1A00, // an account record has an empty name
    VEXA_ERR_USER_NOT_FOUND = 0x1D00,     // the user is not in the user cache
    VEXA_ERR_USER_DB_REWRITE = 0x9900,    // rewriting a cached record failed
};

extern "C" {

// The open user caches: one heap record, released with VEXAUserDbClose.
//   name          upper-cased name -> the whole "/etc/passwd" line (for an
//                 LDAP user, the list line followed by "x:-1:-1:::")
//   uid           "%016u" of the uid -> the upper-cased name
//   misc          upper-cased name -> the whole "/etc/vexauser.conf" line
//   appPrivilege  upper-cased name -> the packed list of the further fields
//                 of the "/etc/vexaappprivilege.conf" line, in byte order
//   shadow        upper-cased name -> the "/etc/shadow" line without its
//                 password (readable by root alone)
// Keys carry their NUL, values too.
typedef struct {
    VLIBC_BDB *name;
    VLIBC_BDB *uid;
    VLIBC_BDB *misc;
    VLIBC_BDB *appPrivilege;
    VLIBC_BDB *shadow;
} VEXA_USER_DB;

// The open cache of "/usr/vexa/etc/private/smbpasswd" (readable by root
// alone): upper-cased name -> the whole line.
typedef struct {
    VLIBC_BDB *smb;
} VEXA_USER_SECRET_DB;

// A line callback of VEXADbBuildFromConf: the database, the upper-cased
// name and its length with the NUL, the line and its length with the NUL,
// the caller's data. 1 stored, 0 line skipped, -1 the build must stop.
typedef int (*VEXA_DB_LINE_INSERT)(VLIBC_BDB *pDb, const char *szKey, int cbKey, const char *szLine, int cbLine,
                                   void *pData);

// Unpacked account lines, one heap allocation each (the texts live in it),
// released with free.
typedef struct {
    const char *name;
    const char *password;
    int32_t lastChange; // an empty field reads as 1
    int32_t minimum;    // 0
    int32_t maximum;    // 99999
    int32_t warning;    // 0
    int32_t inactive;   // 0
    int32_t expiry;     // -1
} VEXA_USER_SHADOW;

typedef struct {
    const char *name;
    const char *password;
    uid_t uid;
    gid_t gid;
    const char *gecos;
    const char *home;
    const char *shell;
} VEXA_USER_PASSWD;

typedef struct {
    const char *name;
    uid_t uid;
    const char *lmHash;
    const char *ntHash;
    const char *flags;
    const char *lastChange;
} VEXA_USER_SMBPASSWD;

// An open and current user cache, rebuilt when needed; NULL on failure.
// The caches are opened as root when the process can become root (and
// read-write then), read-only otherwise.
VEXA_USER_DB *VEXAUserDbOpen(void);
// Opens the five files, each base name followed by szSuffix (NULL: none),
// with the open flags. 0, with the caller's old handle closed and replaced;
// -1. A file that is not a regular file owned by root and writable by root
// alone is not opened.
int VEXAUserDbOpenFromFiles(VEXA_USER_DB **ppdbUser, int iFlags, const char *szSuffix);
// Closes the five files and frees the handle (NULL allowed).
void VEXAUserDbClose(VEXA_USER_DB *pdbUser);
// 1 when the upper-cased name is cached, the name as spelled in its source
// line then copied into szRealName (NULL: not asked) of cbRealName bytes;
// 0 otherwise (VEXA_ERR_USER_NOT_FOUND not cached, VLIBC_ERR_BUFFER_TOO_SMALL buffer too small, VLIBC_ERR_BAD_FORMAT
// record without a name). A domain account is refused without a lookup.
int VEXAUserDbCheckExist(VEXA_USER_DB *pdbUser, const char *szNameUpper, char *szRealName, int cbRealName);
// 0 when the handle is current, after rebuilding and reopening it into
// *ppdbUser when it was not; -1.
int VEXAUserDbCheckAndRebuild(VEXA_USER_DB **ppdbUser);
// Builds the five files under temporary names and moves each over the old
// one: 0; -1, the old files then left as they were.
int VEXAUserDbRebuild(void);
// Fills the open (empty) files from the sources: 0; -1.
int VEXAUserDbBuild(VEXA_USER_DB *pdbUser);
// Loads the colon-separated lines of szFile with at least iFields fields
// into pDb under the upper-cased first field: the line itself, or what the
// callback stores. Comment, empty and malformed lines are skipped. 0; -1.
int VEXADbBuildFromConf(VLIBC_BDB *pDb, const char *szFile, int iFields, VEXA_DB_LINE_INSERT pfnInsert, void *pData);
// 1 when every file of the NULL-terminated list exists and holds at least
// 8192 bytes; 0 otherwise.
int VEXAUserDbHealthCheck(const char *const *rgszFiles);
// 1 when the database's stored sync time differs from the modification
// time of szFile, 0 when equal, -1 on failure (VLIBC_ERR_NO_SOURCE no such source).
int VEXAUserDbSyncTimeCompare(VLIBC_BDB *pDb, const char *szFile);
// Stores the modification times of the sources in the five files: 0; -1.
int VEXAUserDbSyncTimeSet(VEXA_USER_DB *pdbUser);
// Gives szNewFile the mode and renames it over szTarget: 0; -1.
int VEXAFileReplace(const char *szNewFile, const char *szTarget, mode_t mode);
// The account kind of a name (AUTH_LOCAL, AUTH_DOMAIN, AUTH_AT_NAME); 0
// for NULL.
int VEXAGetAuthType(const char *szName);
// 1 when the LDAP client is bound ("ldapbinded" of "/etc/vexainfo.conf")
// and "/var/run/nslcd.pid" holds a pid above 0 (stored in *pPid when given).
int VEXALdapIsBoundAndRunning(pid_t *pPid);
// Stores the shadow line under the key without its password: 1 stored, 0
// line skipped, -1 store failed.
int VEXAUserInsertShadow(VLIBC_BDB *pdbShadow, const char *szKey, int cbKey, const char *szLine, int cbLine);
// Stores every record of the shadow cache again through
// VEXAUserInsertShadow: 0; -1 (VEXA_ERR_USER_DB_REWRITE).
int VEXAUserDbClearPassword(VLIBC_BDB *pdbShadow);
// A new unpacked record of a source line, or NULL (VLIBC_ERR_BAD_FORMAT wrong number of
// fields, VEXA_ERR_ACCOUNT_EMPTY_NAME empty name, VLIBC_ERR_OUT_OF_MEMORY).
VEXA_USER_SHADOW *VEXAUserUnpackShadow(const char *szLine);
VEXA_USER_PASSWD *VEXAUserUnpackPasswd(const char *szLine);
VEXA_USER_SMBPASSWD *VEXAUserUnpackSmbpasswd(const char *szLine);

// The secret cache, as the user cache.
VEXA_USER_SECRET_DB *VEXAUserSecretDbOpen(void);
int VEXAUserSecretDbOpenFromFiles(VEXA_USER_SECRET_DB **ppdbSecret, int iFlags, const char *szSuffix);
void VEXAUserSecretDbClose(VEXA_USER_SECRET_DB *pdbSecret);
int VEXAUserSecretDbCheckAndRebuild(VEXA_USER_SECRET_DB **ppdbSecret);
int VEXAUserSecretDbRebuild(void);
int VEXAUserSecretDbBuild(VEXA_USER_SECRET_DB *pdbSecret);
int VEXAUserSecretDbSyncTimeSet(VEXA_USER_SECRET_DB *pdbSecret);
}
