// What the layer functions share: the implementation table, the item names
// of an entry, the trust checks of the files in "/tmp", the value of a
// status-file line and the pause between lock tries.
#pragma once

#include <functional>
#include <string_view>

#include "vexa/vspace.h"
#include "vlibc/format.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace storage::internal {

inline constexpr const char *kVspaceSpaceKey = "SPACE";
inline constexpr const char *kVspaceReferenceKey = "REFERENCE";
inline constexpr const char *kVspaceUuidKey = "UUID";

// The implementation table, rows in stacking order, ended by a row of kind
// 0. A test may stand its own table in (NULL restores the system's).
const VSPACE_IMPL *VspaceImplTable();
void VspaceImplTableSet(const VSPACE_IMPL *pTable);

// The row of a kind, NULL when the table has none (nothing logged).
const VSPACE_IMPL *VspaceRowOf(int kind);

// The layer device the hash records for a name, NULL when it has none or
// an empty one.
const char *VspaceRecorded(const VLIBC_SZ_HASH *pHash, const char *szName);

// Text into an out buffer of cbOut bytes ("%s"); nothing without a buffer.
void VspaceOut(char *szOut, int cbOut, const char *szText);

// A configuration object of one kind for one space: made through the row's
// ConfigGet slot, searched through its ConfSearch slot and freed through
// its ConfigFree slot when the owner goes. Found() is the configuration
// found, NULL when the kind has none or the search missed.
class VspaceConfig {
public:
    VspaceConfig(const VSPACE_IMPL *pRow, SPACE_INFO *pSpace);
    ~VspaceConfig();
    VspaceConfig(const VspaceConfig &) = delete;
    VspaceConfig &operator=(const VspaceConfig &) = delete;
    void *Object() const { return object_; }
    void *Found() const { return found_; }

private:
    const VSPACE_IMPL *row_;
    void *object_ = nullptr;
    void *found_ = nullptr;
};

// The two inputs of a space-level operation, owned: the space's UUID and
// its entry hash.
struct VspaceCommon {
    vlibc::UniqueMalloc<char> uuid;
    vlibc::OwnedHash hash;
};
// Fills them for the space (VEXAVirtualSpaceCommonInputGet): 0, or -1
// logged with the error (VLIBC_ERR_BAD_ARGUMENT without a space).
int VspaceCommonGet(SPACE_INFO *pSpace, VspaceCommon *pCommon);

// The start of a change in the middle of a space's stack: its inputs, the
// action allowed for the kind, and the layers above the kind unloaded;
// szDevice (128 bytes) receives what VEXAVirtualSpaceLayerUnloadAbove
// gives in that mode. 0, or -1 (VEXA_ERR_VSPACE_STEP when the unload failed).
int VspaceMiddleStart(SPACE_INFO *pSpace, int kind, int action, int mode, VspaceCommon *pCommon, char *szDevice);

// The row of a kind for a layer step: NULL with VEXA_ERR_VSPACE_NO_IMPL recorded when the
// table has none.
const VSPACE_IMPL *VspaceRowForStep(int kind);

// The kind bit of an item name, -1 for a name that is no layer kind.
int VspaceKindOfName(std::string_view name);

// What is found at a path in "/tmp", which every user may write to: only a
// regular file of root's, not reached through a link, is taken as the
// system's own.
enum class VspaceTrust { Absent, Trusted, Untrusted };
VspaceTrust VspaceFileTrust(const char *szPath);

// Makes the name a writer is about to rewrite root's: anything else found
// there is taken away and an empty root file put in its place, so that the
// rewrite reads nothing of another's making. False when that fails.
bool VspaceFileClaim(const char *szPath);

// Opens the file with a stdio mode without following a link; a file found
// that is not root's is refused for reading and replaced for writing. An
// empty owner (errno set) on failure.
vlibc::UniqueFile VspaceOpenTrusted(const char *szPath, const char *szMode);

// The entry text of a status-file line: what follows its first "=",
// without the enclosing double quotes and the line break (either may be
// missing: nothing else is cut). False for a line without "=".
bool VspaceLineEntry(std::string_view line, std::string_view *pKey, std::string_view *pEntry);

// The layer lock for the time of one call (or until Release).
class VspaceLock {
public:
    VspaceLock() = default;
    ~VspaceLock() { Release(); }
    VspaceLock(const VspaceLock &) = delete;
    VspaceLock &operator=(const VspaceLock &) = delete;
    int Take(int mode) { return VEXAVirtualSpaceLayerLock(mode, &handle_); }
    // The exclusive lock of a writer, with the status file's name made
    // root's (VspaceFileClaim): 0, or -1 with the error recorded.
    int TakeForWrite();
    void Release() { VEXAVirtualSpaceLayerUnlock(&handle_); }

private:
    FILE *handle_ = nullptr;
};

// The line scans: every entry of the status file in order, under the
// exclusive lock, parsed into a hash that fn gets (with the line's key);
// fn returns false to stop. 1 when fn stopped, 0 at the end of the file, -1
// (VEXA_ERR_VSPACE_STEP the file cannot be opened for the scan, VLIBC_ERR_EXEC an entry that does
// not parse when failOnBadEntry is set, else such an entry is skipped).
int VspaceScan(const std::function<bool(std::string_view key, const VLIBC_SZ_HASH *pHash)> &fn, bool failOnBadEntry);

} // namespace storage::internal
