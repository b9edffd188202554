// Configuration files of key=value lines.
//
// Every writer of an existing file replaces it whole through a temporary
// file "<path>.XXXXXX" beside it (flushed, synced, with the old file's owner
// and mode) and a rename: readers see the old file or the new one, never a
// part. Callers that share a file with other programs take its named lock
// around the call.
#pragma once

#include <sys/types.h>
#include <stdio.h>
#include <time.h>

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
// only measures); 0 when absent (0x2000); -1 on error (0x0100 too small).
int VLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue, int cbValue,
                         int flags);
// 1 when the value equals szExpect ignoring case; iDefault when absent; 0.
int VLIBCFileCheckKeyValue(const char *szFile, const char *szKey, const char *szExpect,
                           int iDefault);
// 1 when the line's key equals szKey (the line is cut at its '=').
int VLIBCFileLineKeyMatch(char *szLine, const char *szKey);
// 1, or -1. Replaces the first line of the key (later ones are dropped) or
// appends one; creates a missing file.
int VLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue,
                         const char *szFormat);
// Number of lines dropped; 0 when none (0x2000, file untouched); -1.
int VLIBCFileRemoveKey(const char *szFile, const char *szKey);
// A writable stream on a new file made from the template ("...XXXXXX",
// modified in place); NULL.
FILE *VLIBCFileTempfileOpen(char *szTemplate);
// 1 when the line format is NULL or valid; 0 (0x4000).
int VLIBCFileCheckFormat(const char *szFormat);

}
