// What the user cache functions share, and the cache-set machinery the
// group cache uses too: a cache set is a few record database files under
// "/tmp", each built from one source file, opened together into one handle
// record and rebuilt together under temporary names.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vexa/user.h"
#include "vlibc/bdb.h"

namespace shares::internal {

// The sources of the user caches.
inline constexpr char kPasswdFile[] = "/etc/passwd";
inline constexpr char kShadowFile[] = "/etc/shadow";
inline constexpr char kUserConfFile[] = "/etc/vexauser.conf";
inline constexpr char kAppPrivilegeFile[] = "/etc/vexaappprivilege.conf";
inline constexpr char kLdapUserFile[] = "/usr/vexa/etc/private/ldap_user";
inline constexpr char kSmbPasswdFile[] = "/usr/vexa/etc/private/smbpasswd";
inline constexpr char kNslcdPidFile[] = "/var/run/nslcd.pid";

// An upper-cased name with its NUL fits in this many bytes, or the line is
// not cached.
inline constexpr int kNameKeyMax = 1024;
// Room for a name as its source spells it, when members are checked.
inline constexpr int kRealNameMax = 493;
// A cache file holds at least the btree's meta page and root page.
inline constexpr off_t kHealthyCacheBytes = 8192;
// Suffixes of the files of a rebuild and of the group build's private user
// cache, followed by the process id.
inline constexpr char kRebuildSuffix[] = ".tmp.";
inline constexpr char kPrivateSuffix[] = ".tmpdb.";
inline constexpr std::size_t kMaxCacheFiles = 5;

// One file of a cache set.
struct CacheFile {
    const char *base;   // "/tmp/.db.user.name.4418"
    mode_t mode;        // made with it, and never trusted with more
    std::size_t slot;   // offset of its VLIBC_BDB * in the handle record
    const char *source; // whose modification time is its sync time
    bool compared;      // the check compares that time
};

struct CacheSet {
    const CacheFile *files; // in the order they are opened and replaced
    std::size_t count;
    std::size_t recordSize;
    // Fills a set opened on empty files: 0 or -1.
    int (*build)(void *record);
    // The LDAP client's list whose time the first file also keeps, or NULL.
    const char *ldapList;
    // Texts of the log lines: the check's name, the failed build.
    const char *checkName;
    const char *buildFailed;
};

extern const CacheSet kUserCacheSet;
extern const CacheSet kUserSecretCacheSet;

// The handle of file i in a record of the set.
VLIBC_BDB *&CacheSlot(const CacheSet &set, void *record, std::size_t i);
// A file's name with the suffix.
std::string CacheFilePath(const CacheFile &file, const char *suffix);
// The suffix of this process's temporary files: kRebuildSuffix or
// kPrivateSuffix followed by the process id.
std::string ProcessSuffix(const char *kind);

// Opens every file of the set (names with the suffix, NULL for none) into a
// new record; on success the old record in `record` is closed and
// replaced. 0; -1, `record` then untouched.
int OpenCacheRecord(const CacheSet &set, void *&record, int flags, const char *suffix);
// Closes the files and frees the record (NULL allowed): 0, or -1 when a
// file could not be written back whole.
int CloseCacheRecord(const CacheSet &set, void *record);
// Removes the files of the set with the suffix; missing ones are fine.
void RemoveCacheFiles(const CacheSet &set, const char *suffix);

// Opens the set as VEXAUserDbOpen does: as root when the process can be,
// rebuilt when missing, damaged or stale. The record, or NULL.
void *OpenCurrentCacheRecord(const CacheSet &set);
// 0 when the record is current; else the set is rebuilt and reopened into
// `record`: 0, or -1.
int CheckAndRebuildCacheRecord(const CacheSet &set, void *&record);
// Builds the set under temporary names and moves each file over the old
// one: 0; -1 with the old files left in place.
int RebuildCacheSet(const CacheSet &set);

// The modification times each file of the set is to keep, read before the
// build reads the sources. 0; -1 (VLIBC_ERR_STAT).
int ReadSourceTimes(const CacheSet &set, time_t times[kMaxCacheFiles]);
// Stores the times (and, when the LDAP client is bound and running, the
// LDAP list's time in the first file). 0; -1.
int StoreSourceTimes(const CacheSet &set, void *record, const time_t times[kMaxCacheFiles]);
// VEXAUserDbSyncTimeCompare, telling a source that cannot be examined
// (sourceFailed) from a cache whose stored time cannot be read.
int CompareSyncTime(VLIBC_BDB *pDb, const char *szFile, bool *sourceFailed);

// The switch to root for the time of a scope, and back to the effective
// user the process had.
class RootScope {
public:
    RootScope();
    ~RootScope();
    RootScope(const RootScope &) = delete;
    RootScope &operator=(const RootScope &) = delete;
    bool Ok() const { return ok_; }

private:
    uid_t saved_;
    bool ok_;
};

// ---- Source lines ----------------------------------------------------------

// The fields of a line, cut at every separator (empty fields kept).
std::vector<std::string_view> SplitFields(std::string_view line, char sep = ':');
// An id field: 1 to 15 decimal digits, at most 4294967295.
bool ParseIdField(std::string_view field, uint32_t *pId);
// "%016u" of an id: the key of the uid and gid files (stored with its NUL).
std::string IdKey(uint32_t id);

// VEXADbBuildFromConf with the build's log line on failure.
int LoadSource(VLIBC_BDB *pDb, const char *szFile, int iFields, VEXA_DB_LINE_INSERT pfnInsert, void *pData);
// Whether the LDAP client is bound: its lists are read then. Whether its
// daemon runs only decides whether a list's time is kept.
bool LdapBound();

// The line callbacks of the user build.
int PasswdLineInsert(VLIBC_BDB *pdbName, const char *szKey, int cbKey, const char *szLine, int cbLine, void *pData);
int LdapUserLineInsert(VLIBC_BDB *pdbName, const char *szKey, int cbKey, const char *szLine, int cbLine, void *pData);
int AppPrivilegeLineInsert(VLIBC_BDB *pDb, const char *szKey, int cbKey, const char *szLine, int cbLine, void *pData);
int ShadowLineInsert(VLIBC_BDB *pDb, const char *szKey, int cbKey, const char *szLine, int cbLine, void *pData);
// An LDAP list line "name:" stored as itself followed by the tail: 1; 0
// (VLIBC_ERR_BAD_FORMAT) for any other line; -1 when the store fails.
int InsertLdapListLine(VLIBC_BDB *pdbName, const char *szKey, int cbKey, const char *szLine, const char *szTail);

// The id index of a source ("#$<tag>$<number>$" lines) when it lies within
// [lo, hi], else the largest id of the id file, stored under the hidden
// key as 4 bytes. 0; -1 (VLIBC_ERR_OPEN, VLIBC_ERR_CHILD, VLIBC_ERR_BDB_READ, VLIBC_ERR_BAD_FORMAT,
// VLIBC_ERR_BDB_STORE).
int StoreCurrentId(VLIBC_BDB *pdbId, const char *szIndexFile, const char *szTag, uint32_t lo, uint32_t hi,
                   const char *szHiddenKey);

// The lookup of an upper-cased name in a name file: 1 when it is there,
// with the name before the first ":" of its record copied into the buffer
// when one is given; 0 otherwise (notFoundCode when absent, VLIBC_ERR_BUFFER_TOO_SMALL buffer
// too small, VLIBC_ERR_BAD_FORMAT record without a ":", the buffer then emptied).
int LookUpName(VLIBC_BDB *pdbName, const char *szNameUpper, char *szRealName, int cbRealName, int notFoundCode);

} // namespace shares::internal
