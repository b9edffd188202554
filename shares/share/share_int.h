// What the share functions share: the database path and its key, the
// packed value's layout, name comparison as the key compares names, the
// kinds of share paths, and the locked read of the database.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "vexa/share.h"
#include "vlibc/error_state.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace shares::internal {

inline constexpr char kShareDbPath[] = "/usr/vexa/etc/vexashare.db";
// Field 2 of every packed value.
inline constexpr char kShareValueTag[] = "v1";
inline constexpr int kShareValueFields = 13;
inline constexpr int kShareRecordVersion = 2;
// Readers and writers of the share database wait this long for lock_smb.
inline constexpr int kShareLockSeconds = 5;
inline constexpr char kShareBinName[] = "@sharebin";

// The database key of a name: upper-cased with its NUL into `key`
// (VEXA_SHARE_KEY_MAX bytes). The key's length with the NUL, or -1 (the
// upper-casing's code, or VLIBC_ERR_BUFFER_TOO_SMALL when the key does not fit).
int ShareKeyMake(const char *szName, char *key);

// Whether the name is one of the set (ASCII names) regardless of case, as
// the database key compares names: the name upper-cased as for its key
// equals the entry's upper case. False for NULL or a name that cannot be
// upper-cased.
bool ShareNameInSet(const char *szName, std::initializer_list<std::string_view> set);

// The exact byte count of the packed value of a record, field 12's own
// digits included; 0 when it would not fit an unsigned int.
unsigned int SharePackedLength(const VEXA_SHARE &share);

// Share kinds by path, as the type masks and the by-name tests see them.
bool SharePathIsUsbVolume(const char *szPath); // the whole USB volume
bool SharePathIsSata(const char *szPath);
bool SharePathIsGluster(const char *szPath);

// Copies the text into the buffer when it fits with its NUL: true; else
// VLIBC_ERR_BUFFER_TOO_SMALL is recorded, the buffer emptied and false returned.
bool CopyText(char *szDst, int cbDst, std::string_view text);

// Whether a share folder holds the attribute path: its own path and every
// path below it, never a sibling that merely shares the prefix; a path in
// "@sharebin" and one outside never match. 0 with VLIBC_ERR_BAD_ARGUMENT for NULL.
int ShareAttrPathMatch(const char *szSharePath, const char *szAttrPath);

// The database opened under lock_smb held shared, closed and released when
// the reader goes. Ok() tells whether both were had (VLIBC_ERR_LOCK lock not
// obtained, VLIBC_ERR_OPEN database not opened). A release that fails records
// VLIBC_ERR_UNLOCK without changing the reader's result.
class ShareDbReader {
public:
    // Failures are recorded at the caller's source file and line.
    ShareDbReader(const char *szFile, int iLine);
    ~ShareDbReader();
    ShareDbReader(const ShareDbReader &) = delete;
    ShareDbReader &operator=(const ShareDbReader &) = delete;

    bool Ok() const { return db_ != nullptr; }
    VEXA_SHARE_DB *Db() const { return db_; }

private:
    const char *file_;
    int line_;
    bool locked_ = false;
    VEXA_SHARE_DB *db_ = nullptr;
};

// The status-bit accessors' answer: 1 when the bits of mask in the record's
// status are want, else 0; 0, or -1 for a missing record or answer.
int ShareStatusBitsGet(const VEXA_SHARE *pShare, int *pValue, int mask, int want);

} // namespace shares::internal
