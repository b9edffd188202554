// What the writers of the Samba files share: their paths, the rule for text
// that may stand in them, and the reading of a section into a fresh hash.
#pragma once

#include <string_view>

#include "vexa/share.h"
#include "vlibc/hash.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

namespace shares::internal {

inline constexpr char kSmbConfPath[] = "/usr/vexa/etc/smb.conf";
inline constexpr char kSmbInfoConfPath[] = "/usr/vexa/etc/smbinfo.conf";
inline constexpr char kShareRightMapPath[] = "/usr/vexa/etc/share_right.map";
inline constexpr char kSmbGlobalSection[] = "global";

// The yes/no keys of a share's section and the bits they stand for, in the
// order the section writes them: the writer and the reader of sections use
// this one table. The keys are literals: their text ends in a NUL.
struct SmbBitKey {
    std::string_view key;
    int bit;
};
inline constexpr SmbBitKey kSmbStatusKeys[] = {
    {"fileindex", VEXA_SHARE_STATUS_FILEINDEX},
    {"mediaindex", VEXA_SHARE_STATUS_MEDIAINDEX},
    {"edit vexaacl", VEXA_SHARE_STATUS_ACL},
    {"win share", VEXA_SHARE_STATUS_WIN_SHARE},
    {"skip smb perm", VEXA_SHARE_STATUS_SKIP_SMB_PERM},
    {"enable recycle bin", VEXA_SHARE_STATUS_RECYCLE},
    {"recycle bin admin only", VEXA_SHARE_STATUS_RECYCLE_ADMIN_ONLY},
    {"hide unreadable", VEXA_SHARE_STATUS_HIDE_UNREADABLE},
};
inline constexpr SmbBitKey kSmbFtpKeys[] = {
    {"ftp disable list", VEXA_SHARE_FTP_NO_LIST},
    {"ftp disable modify", VEXA_SHARE_FTP_NO_MODIFY},
    {"ftp disable download", VEXA_SHARE_FTP_NO_DOWNLOAD},
};

// Text that may stand as a name or value in smb.conf, smbinfo.conf or the
// share rights map: no CR or LF, which would end the line and let the text
// add lines of its own (a share of its own choosing, an "include" of any
// file), and no NUL, where a reader's text would end. Anything else reads
// back as written: a reader strips one pair of enclosing double quotes from
// a whole value, so a quote inside a quoted comment stays the comment's.
bool SmbTextIsSafe(std::string_view text);
// Every key and value of the hash is SmbTextIsSafe (or passes the check
// given).
bool SmbHashIsSafe(const VLIBC_SZ_HASH *pHash, bool (*isSafe)(std::string_view text) = SmbTextIsSafe);
// Text that was read off one line of a Samba file and is written back on
// one line: no LF and no NUL. A CR inside it is part of what Samba reads
// on that line (it ends no line), so copied as it stands it adds none.
bool SmbLineTextIsSafe(std::string_view text);
// The section writers of the Samba files, as VLIBCFileSetSection replaces
// every section of the name (its header renamed to szNewSection when one is
// given; 1, or 0 when none matched) and VLIBCFileAddSection adds one at the
// end (1, or 0 when the file has it already), the file rewritten through a
// temporary file; on 0 it is left as it was. Their pairs are those a
// rewrite of a section keeps and sets: each text the caller set is
// SmbTextIsSafe, checked by the caller, and those kept from the old file
// are written back as they stand, so every pair need only be
// SmbLineTextIsSafe (the names SmbTextIsSafe). -1 (VLIBC_ERR_BAD_ARGUMENT
// for a text refused, or the rewrite's codes), recorded at `where`.
int SmbSectionSet(const char *szFile, const char *szSection, const char *szNewSection, const VLIBC_SZ_HASH *pHash,
                  const char *szFormat, vlibc::Where where);
int SmbSectionAdd(const char *szFile, const char *szSection, const VLIBC_SZ_HASH *pHash, const char *szFormat,
                  vlibc::Where where);
// Every text of the share record (name, comment, path, the three lists) is
// SmbTextIsSafe, and the path SmbBareValueIsSafe: checked when a share is
// stored and again when smb.conf is written, since the database may have
// been written by another program.
// (The record's texts are C strings: no NUL stands inside them.)
bool ShareTextsAreSafe(const VEXA_SHARE &share);

// A value that stands bare at the end of its line in smb.conf (a share's
// path) and that Samba reads as it stands: one whose last character but
// for white space is no backslash, which Samba takes for a line that goes
// on in the next one, whatever blanks follow it. No way of writing such a
// value keeps it whole, so a record with one is refused.
bool SmbBareValueIsSafe(std::string_view value);

// The texts of a share record, each measured once (an absent one empty).
struct ShareTexts {
    std::string_view name, comment, path, invalid, write, read;
};
ShareTexts ShareTextsOf(const VEXA_SHARE &share);
// Every one of them is SmbTextIsSafe, and the path SmbBareValueIsSafe (a
// path that is not is logged, as the reason the record is refused).
bool ShareTextsAreSafe(const ShareTexts &texts);

// The items joined with "," into a new heap text of at least 1024 bytes
// (the empty text for an empty list), or NULL.
char *SmbListJoin(const VLIBC_SZ_LIST *pList);

// A new hash of cbArea bytes holding the section's pairs (none when the
// section is missing): the pair count, or -1 (VLIBC_ERR_OUT_OF_MEMORY, or the section
// reader's code, the file missing included).
int SmbSectionRead(const char *szFile, const char *szSection, int cbArea, vlibc::OwnedHash &hash);

// RemoveSameUsers with the caller's name table: a list of a few names is
// placed as a new table would place it without one; a list whose names
// would make that table grow goes through the caller's table, made or
// emptied for it, so that a walk over every share makes one table at most.
int RemoveSameUsers(char *szUserList, vlibc::OwnedHash &seen);

} // namespace shares::internal
