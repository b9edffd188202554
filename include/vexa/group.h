// The group database: caches of "/etc/group", the group descriptions and
// the LDAP client's group list in record database files under "/tmp",
// keyed by the upper-cased group name and rebuilt whole when a file is
// damaged or a source changed since the build. Member lists are cleaned on
// the way: only existing local users stay, once each, spelled as in their
// user records.
#pragma once

#include "vlibc/bdb.h"

// Error codes of the group cache.
enum : int {
    VEXA_ERR_GROUP_NOT_FOUND = 0x1800, // the group is not in the group cache
};

extern "C" {

// The open group caches: one heap record, released with VEXAGroupDbClose.
//   name  upper-cased name -> the group line with its member list cleaned
//         (for an LDAP group, the list line followed by "x:-1:")
//   id    "%016u" of the gid -> the upper-cased name
//   desc  upper-cased name -> the whole "/etc/group_desc" line
// Keys carry their NUL, values too.
typedef struct {
    VLIBC_BDB *name;
    VLIBC_BDB *id;
    VLIBC_BDB *desc;
} VEXA_GROUP_DB;

// An open and current group cache, rebuilt when needed; NULL on failure.
VEXA_GROUP_DB *VEXAGroupDbOpen(void);
// Opens the three files, each base name followed by szSuffix (NULL: none),
// with the open flags. 0, with the caller's old handle closed and replaced;
// -1. A file that is not a regular file owned by root and writable by root
// alone is not opened.
int VEXAGroupDbOpenFromFiles(VEXA_GROUP_DB **ppdbGroup, int iFlags, const char *szSuffix);
// Closes the three files and frees the handle (NULL allowed).
void VEXAGroupDbClose(VEXA_GROUP_DB *pdbGroup);
// 1 when the upper-cased group name is cached, the name as spelled in its
// source line then copied into szRealName (NULL: not asked) of cbRealName
// bytes; 0 otherwise (VEXA_ERR_GROUP_NOT_FOUND not cached, VLIBC_ERR_BUFFER_TOO_SMALL buffer too small,
// VLIBC_ERR_BAD_FORMAT record without a name). A domain account is refused without a lookup.
int VEXAGroupDbCheckExist(VEXA_GROUP_DB *pdbGroup, const char *szNameUpper, char *szRealName, int cbRealName);
// 0 when the handle is current, after rebuilding and reopening it into
// *ppdbGroup when it was not; -1.
int VEXAGroupDbCheckAndRebuild(VEXA_GROUP_DB **ppdbGroup);
// Builds the three files under temporary names and moves each over the old
// one: 0; -1, the old files then left as they were.
int VEXAGroupDbRebuild(void);
// Fills the open (empty) files from the sources, checking members against
// a private user cache built for it: 0; -1.
int VEXAGroupDbBuild(VEXA_GROUP_DB *pdbGroup);
// Stores the modification times of the sources in the three files: 0; -1.
int VEXAGroupDbSyncTimeSet(VEXA_GROUP_DB *pdbGroup);
}
