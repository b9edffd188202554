// Configuration files of key=value lines, plain text files edited line by
// line, and small file predicates, wrappers and the extended stat.
//
// Every writer of an existing file replaces it whole through a temporary
// file "<path>.XXXXXX" beside it (flushed, synced, with the old file's owner
// and mode) and a rename: readers see the old file or the new one, never a
// part. Callers that share a file with other programs take its named lock
// around the call.
#pragma once

#include <stdio.h>
#include <sys/types.h>
#include <time.h>

#include "platform/xstat.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"

extern "C" {

// ---- Key-value files ----------------------------------------------------
//
// A line "key=value": ';' or '#' in the first column makes a comment; key and
// value are trimmed of TAB, LF, CR and SPACE and of one pair of enclosing
// double quotes; keys are case-sensitive. Line formats for writing are
// printf formats with exactly two "%s" (key, then value) around a "=" and
// ending in a newline; NULL means "%s=%s\n".

// Flag of VLIBCFileGetKeyValue: take the last occurrence of the key.
enum : int { VLIBC_FILE_KEY_LAST = 0x1 };

// Length of the value plus 1 (copied when it fits; a NULL buffer of size 0
// only measures); 0 when absent (VLIBC_ERR_NOT_FOUND); -1 on error (VLIBC_ERR_BUFFER_TOO_SMALL too small).
int VLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue, int cbValue, int flags);
// 1 when the value equals szExpect ignoring case; iDefault when absent; 0.
int VLIBCFileCheckKeyValue(const char *szFile, const char *szKey, const char *szExpect, int iDefault);
// Reads key/value pairs split at any one of the separator characters into
// the hash: all of them (a later line wins) or, with a list of wanted keys,
// the first occurrence of each. The hash's pair count; -1.
int VLIBCFileGetKeys(const char *szFile, const VLIBC_SZ_LIST *pWanted, VLIBC_SZ_HASH **ppHash, const char *szSep);
// 1 when the line's key equals szKey (the line is cut at its '=').
int VLIBCFileLineKeyMatch(char *szLine, const char *szKey);
// 1, or -1. Replaces the first line of the key (later ones are dropped) or
// appends one; creates a missing file.
int VLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue, const char *szFormat);
// One pass over the file: the first line of each key of *ppRemove is
// dropped, the first line of each key of *ppSet replaced; keys of *ppSet
// without a line are appended. Keys done are taken out of the hashes. Lines
// written, replaced or dropped; -1. A missing file is made with mode 0644.
int VLIBCFileSetKeys(const char *szFile, VLIBC_SZ_HASH **ppSet, VLIBC_SZ_HASH **ppRemove, const char *szFormat);
// Number of lines dropped; 0 when none (VLIBC_ERR_NOT_FOUND, file untouched); -1.
int VLIBCFileRemoveKey(const char *szFile, const char *szKey);
// A writable stream on a new file made from the template ("...XXXXXX",
// modified in place); NULL.
FILE *VLIBCFileTempfileOpen(char *szTemplate);
// 1 when the line format is NULL or valid; 0 (VLIBC_ERR_BAD_FORMAT).
int VLIBCFileCheckFormat(const char *szFormat);

// ---- Line utilities -----------------------------------------------------

// Line-match flags.
enum : int {
    VLIBC_FILE_LINE_LAST = 0x001,   // the last matching line (get, set, add)
    VLIBC_FILE_LINE_PREFIX = 0x002, // the pattern begins the line
    VLIBC_FILE_LINE_SUFFIX = 0x004, // the pattern ends the line's text
    VLIBC_FILE_ENUM_DIR = 0x040,    // directory listing: directories
    VLIBC_FILE_ENUM_REG = 0x080,    // directory listing: regular files
    VLIBC_FILE_LINE_AFTER = 0x200,  // add after the matching line (no pattern: at the end)
    VLIBC_FILE_LINE_UPPER = 0x400,  // compare upper-cased (UTF-8)
};

// 1 match; 0 no match or error. Comment lines (';' or '#' first) never match.
int VLIBCFileLineMatch(const char *szLine, const char *szPattern, int flags);
// 1 added; 0 no matching line (VLIBC_ERR_NOT_FOUND); -1.
int VLIBCFileAddLine(const char *szFile, const char *szPattern, const char *szText, int flags);
// Length of the line without its newline plus 1; 0 (VLIBC_ERR_NOT_FOUND); -1.
int VLIBCFileGetLine(const char *szFile, const char *szPattern, char *szBuf, int cbBuf, int flags);
// 1 replaced (or deleted when szText is NULL); 0 no matching line (VLIBC_ERR_NOT_FOUND); -1.
int VLIBCFileSetLine(const char *szFile, const char *szPattern, const char *szText, int flags);
// Lines replaced (or, with iMax 0, counted); 0 (VLIBC_ERR_NOT_FOUND); -1. iMax < 0: all.
int VLIBCFileReplaceLine(const char *szFile, const char *szOld, const char *szNew, int iMax);
// 1 changed; 0 nothing to change (VLIBC_ERR_NOT_FOUND); -1.
int VLIBCFileLineComment(const char *szFile, const char *szPattern, int uncomment);
// Pushes the file's lines onto the list in pieces of at most 1023 bytes (a
// longer line gives several items, each newline stays with its piece).
// 0 at the end of the file; -1.
int VLIBCFileReadLines(const char *szFile, VLIBC_SZ_LIST **ppList);
// Pushes the names of the folder's directories and regular files (flags
// VLIBC_FILE_ENUM_DIR, VLIBC_FILE_ENUM_REG; neither: both), links counting
// as what they point to, names passing VLIBCFileLineMatch with the pattern
// and the same flags when one is given. The list's item count; -1.
int VLIBCFileEnumDir(const char *szDir, const char *szPattern, VLIBC_SZ_LIST **ppList, int flags);

// ---- File predicates and wrappers ---------------------------------------

int VLIBCFileCheckDir(const char *szPath);
int VLIBCFileIsRegFile(const char *szPath);
int VLIBCFileTouch(const char *szPath);
int VLIBCFileRemove(const char *szPath);
int VLIBCFileUnlink(const char *szPath);
int VLIBCFileRename(const char *szOldPath, const char *szNewPath);

// ---- Extended stat ------------------------------------------------------
//
// flags: VEXAST_BASIC_STATS, VEXAST_CRTIME (platform/xstat.h). When the
// creation time is asked and the file system keeps none, the earliest of the
// file's other times stands in for it. 0, or -1 (VLIBC_ERR_READ the call failed).

int VLIBCFileStat(const char *szFilePath, unsigned int flags, VEXASTAT *pSt);
int VLIBCFileStatCaseless(const char *szFilePath, unsigned int flags, VEXASTAT *pSt);
int VLIBCFileFstat(int fd, unsigned int flags, VEXASTAT *pSt);
int VLIBCFileLstat(const char *szFilePath, unsigned int flags, VEXASTAT *pSt);
int VLIBCFileLstatCaseless(const char *szFilePath, unsigned int flags, VEXASTAT *pSt);
// The creation time of a path; pSt, when given, is a record of the same file
// the caller already holds (input only). caseless: 1 = look up caselessly.
int VLIBCFileCrtimeGet(const char *szFilePath, const VEXASTAT *pSt, int caseless, struct timespec *pTimeSpec);
// 1 when the seconds are 0 or -1.
int VLIBCFileTimeIsUnset(time_t sec);
// Stores in *pTimeSpec the earliest of the record's access, modification and
// change times (the earlier of modification and change when that one is
// unset) and returns pTimeSpec.
struct timespec *VLIBCFileCrtimeSynthesize(struct timespec *pTimeSpec, const VEXASTAT *pSt);
}
