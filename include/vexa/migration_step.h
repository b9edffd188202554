// What the configuration migration steps share: quoting text for a JSON or
// key-value file, comparing one key of two string hashes, the script that
// makes sure a system account exists, replacing-or-adding one line of a
// file, the password scrambler with a length test, the host-and-MAC
// identifier and the conversion of a date text to seconds.
#pragma once

#include "vlibc/hash.h"
#include "vlibc/owner.h"

enum : int {
    // Bytes of the identifier GetHostMacId writes, with its NUL.
    MIGRATION_HOST_MAC_ID_SIZE = 79,
    // Bytes of the seconds text DateToSeconds writes, with its NUL.
    MIGRATION_SECONDS_TEXT_SIZE = 32,
};

// Where the system-account script is written: a folder made afresh that
// only root can enter, and the script made inside it. Both are removed when
// the record goes, so a caller that runs the script leaves nothing behind.
struct USER_GROUP_SCRIPT {
    vlibc::ScratchDir dir;
    vlibc::ScratchFile file;
};

extern "C" {

// Copies the text with a backslash before every double quote and every
// backslash; cbDst counts the NUL. 0; -1 for a NULL pointer, the same buffer
// on both sides, or a result that does not fit.
int EscapeQuoteString(const char *szSrc, char *szDst, int cbDst);

// The byte-wise comparison (as strcmp) of the key's values in the two
// hashes; -1 when either lacks the key.
int HashValueCompare(const char *szKey, const VLIBC_SZ_HASH *pHash1, const VLIBC_SZ_HASH *pHash2);

// Replaces the first line holding the pattern by the line, or appends the
// line when none holds it. 0; -1 (logged).
int FileSetOrAddLine(const char *szFile, const char *szPattern, const char *szLine);

// Scrambles the text (without its NUL) into the buffer with the password
// scrambler; the text must be shorter than cbDst. The scrambler's 0 or -1;
// -1 ("iLen is not enough!!!") when it is not shorter.
int StrCryptCheckLen(const char *szSrc, char *szDst, int cbDst);

// "<host name>_<MAC of the first interface in 12 upper-case hex digits>"
// into a buffer of MIGRATION_HOST_MAC_ID_SIZE bytes. 0; -1 (logged).
int GetHostMacId(char *szId);

// Makes the heap buffer *pszBuf of *pcbBuf bytes hold the text between two
// double quotes, from its start; a buffer shorter than the text plus 3 is
// replaced by a new zero-filled one of exactly that size. The text is not
// escaped here. 0; -1 for a NULL text or a failed allocation (the buffer
// pointer is then NULL).
int JsonStrQuote(const char *szText, char **pszBuf, int *pcbBuf);

// "%Y/%m/%d %R" in local time to the seconds since the epoch, written as
// "%llu" into a buffer of MIGRATION_SECONDS_TEXT_SIZE bytes. 0; -1.
int DateToSeconds(const char *szDate, char *szSeconds);
}

// Writes the system-account script for the account (name, user id, group
// id, home folder, shell) into a new file of a new folder that only root can
// enter, kept in *pScript. Run with "/bin/sh", it makes sure "/etc/passwd",
// "/etc/shadow" and "/etc/group" hold the account's lines, giving an
// account or group that stands in the way a spare name; run again, it
// changes nothing. A text that cannot stand in an account file (a colon or a
// line break) is refused. 0; -1.
int WriteUserGroupScript(const char *szName, unsigned int uid, unsigned int gid, const char *szHomeDir,
                         const char *szShell, USER_GROUP_SCRIPT *pScript);
