// The implementation table, the trust checks of the files in "/tmp", the
// line values and the lock pause shared by the layer functions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "vexa/flashcache.h"
#include "vexa/halayer.h"
#include "vexa/snaporigin.h"
#include "vspace_int.h"

namespace storage::internal {
namespace {

// A row of the system's table whose implementation is not part of the
// system: the kind and its name, every one of the 14 slots empty, which
// every caller of a slot tests for.
constexpr VSPACE_IMPL EmptyRow(int kind, const char *szName)
{
    return VSPACE_IMPL{kind,    szName,  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
}

// The layer implementations, in stacking order: the HA library's DRBD
// device, the snapshot-origin device, the SSD cache. A slot left empty is
// an operation the kind does not have.
const VSPACE_IMPL kSystemTable[] = {
    {
        .kind = VSPACE_KIND_HA,
        .szName = "HA",
        .pfnCreate = HA_Create,
        .pfnDelete = HA_Delete,
        .pfnLoad = HA_Load,
        .pfnUnLoad = HA_UnLoad,
        .pfnChange = nullptr,
        .pfnResize = HA_Resize,
        .pfnStatus = HA_Status,
        .pfnInit = HA_Init,
        .pfnCanDo = HA_CanDo,
        .pfnIsSupport = HA_IsSupport,
        .pfnConfSearch = HA_ConfSearch,
        .pfnConfigGet = HA_ConfigGet,
        .pfnConfigFree = HA_ConfigFree,
        .pfnReserved = nullptr,
    },
    {
        .kind = VSPACE_KIND_SNAPSHOT_ORG,
        .szName = "SNAPSHOT_ORG",
        .pfnCreate = SnapshotOrigin_Create,
        .pfnDelete = SnapshotOrigin_Delete,
        .pfnLoad = SnapshotOrigin_Load,
        .pfnUnLoad = SnapshotOrigin_UnLoad,
        .pfnChange = nullptr,
        .pfnResize = SnapshotOrigin_Resize,
        .pfnStatus = SnapshotOrigin_Status,
        .pfnInit = SnapshotOrigin_Init,
        .pfnCanDo = SnapshotOrigin_CanDo,
        .pfnIsSupport = SnapshotOrigin_IsSupport,
        .pfnConfSearch = SnapshotOrigin_ConfSearch,
        .pfnConfigGet = SnapshotOrigin_ConfigGet,
        .pfnConfigFree = SnapshotOrigin_ConfigFree,
        .pfnReserved = nullptr,
    },
    {
        .kind = VSPACE_KIND_FCACHE,
        .szName = "FCACHE",
        .pfnCreate = FlashCache_Create,
        .pfnDelete = FlashCache_Delete,
        .pfnLoad = FlashCache_Load,
        .pfnUnLoad = FlashCache_UnLoad,
        .pfnChange = FlashCache_Change,
        .pfnResize = nullptr,
        .pfnStatus = FlashCache_Status,
        .pfnInit = FlashCache_Init,
        .pfnCanDo = FlashCache_CanDo,
        .pfnIsSupport = FlashCache_IsSupport,
        .pfnConfSearch = FlashCache_ConfSearch,
        .pfnConfigGet = FlashCache_ConfigGet,
        .pfnConfigFree = FlashCache_ConfigFree,
        .pfnReserved = FlashCache_Reserved,
    },
    EmptyRow(0, nullptr),
};

// While null, the system's own table is used.
const VSPACE_IMPL *gTable = nullptr;

} // namespace

// Walkers stop at the row of kind 0, so a table must end with one. The order of the rows is the
// stacking order that the load and unload walks rely on.
const VSPACE_IMPL *VspaceImplTable()
{
    return gTable ? gTable : kSystemTable;
}

// Keeps the pointer and copies nothing, so the table must live as long as it is set. Null brings
// the system's table back.
void VspaceImplTableSet(const VSPACE_IMPL *pTable)
{
    gTable = pTable;
}

// Sets no error code when the kind is missing; VspaceRowForStep does that for callers that report
// the failure.
const VSPACE_IMPL *VspaceRowOf(int kind)
{
    for (const VSPACE_IMPL *pRow = VspaceImplTable(); pRow->kind != 0; ++pRow) {
        if (pRow->kind == kind) {
            return pRow;
        }
    }
    return nullptr;
}

// On success pCommon takes over the uuid and the hash; on failure it is left as it was.
int VspaceCommonGet(SPACE_INFO *pSpace, VspaceCommon *pCommon)
{
    if (!pSpace) {
        VLIBC_LOG("Bad parameters");
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    char *szUuid = nullptr;
    VLIBC_SZ_HASH *pHash = nullptr;
    if (VEXAVirtualSpaceCommonInputGet(pSpace, &szUuid, &pHash) != 0) {
        VLIBC_LOG("Failed to get space info " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    pCommon->uuid.reset(szUuid);
    pCommon->hash.reset(pHash);
    return 0;
}

// The opening steps of a change in the middle of the stack: read the entry, ask whether the action
// is allowed, then unload what lies above the kind. A refusal comes before the first unload, so it
// leaves the stack whole. The szDevice buffer must hold 128 bytes, the size passed on below.
int VspaceMiddleStart(SPACE_INFO *pSpace, int kind, int action, int mode, VspaceCommon *pCommon, char *szDevice)
{
    if (VspaceCommonGet(pSpace, pCommon) != 0) {
        return -1;
    }
    if (VEXAVirtualSpaceCanDo(pSpace, action, kind, nullptr) != 1) {
        return -1;
    }
    if (VEXAVirtualSpaceLayerUnloadAbove(pCommon->uuid.get(), pSpace, kind, pCommon->hash.get(), mode, szDevice, 128) !=
        0) {
        VLIBC_LOG("Failed to unload top layer of space type [%X] of space [%s]", static_cast<unsigned>(kind),
                  pSpace->path);
        // Replaces whatever code the failed unload had set.
        VLIBC_ERR(VEXA_ERR_VSPACE_STEP);
        return -1;
    }
    return 0;
}

const VSPACE_IMPL *VspaceRowForStep(int kind)
{
    const VSPACE_IMPL *pRow = VspaceRowOf(kind);
    if (!pRow) {
        VLIBC_ERR(VEXA_ERR_VSPACE_NO_IMPL);
    }
    return pRow;
}

// An empty value counts as not recorded, so callers need only test for null. A null hash or name
// also gives null.
const char *VspaceRecorded(const VLIBC_SZ_HASH *pHash, const char *szName)
{
    const char *value = pHash && szName ? VLIBCSzHashGetValue(pHash, szName) : nullptr;
    return value && *value ? value : nullptr;
}

// Longer text is cut without notice: 130 characters for a buffer of 128 leave the first 127 and
// the ending zero. Null text writes an empty string, and a null buffer or a size below 1 writes
// nothing.
void VspaceOut(char *szOut, int cbOut, const char *szText)
{
    if (szOut && cbOut > 0) {
        std::snprintf(szOut, static_cast<std::size_t>(cbOut), "%s", szText ? szText : "");
    }
}

// Gets a config object from the kind and lets the kind search with it for the space's config. A
// kind without a ConfigGet slot gets neither, and a search result counts only when the slot
// returns exactly 1.
VspaceConfig::VspaceConfig(const VSPACE_IMPL *pRow, SPACE_INFO *pSpace) : row_(pRow)
{
    if (!pRow || !pRow->pfnConfigGet) {
        return;
    }
    object_ = pRow->pfnConfigGet();
    if (object_ && pRow->pfnConfSearch) {
        const VSPACE_CONFSEARCH_INPUT input{.pSpace = pSpace, .pConfig = object_};
        void *found = nullptr;
        if (pRow->pfnConfSearch(&input, &found) == 1) {
            found_ = found;
        }
    }
}

// Only the object goes back to the kind, not the search result separately. Testing object_ first
// also covers a null row, for which no object was ever fetched.
VspaceConfig::~VspaceConfig()
{
    if (object_ && row_->pfnConfigFree) {
        row_->pfnConfigFree(object_);
    }
}

// The whole name must match, case included: "HA" gives its kind, "ha" gives -1.
int VspaceKindOfName(std::string_view name)
{
    for (const VSPACE_IMPL *pRow = VspaceImplTable(); pRow->kind != 0; ++pRow) {
        if (pRow->szName && name == pRow->szName) {
            return pRow->kind;
        }
    }
    return -1;
}

VspaceTrust VspaceFileTrust(const char *szPath)
{
    struct stat st;
    // Looks at the name itself and not through it, so a symbolic link is never a regular file
    // here. An error other than a missing file counts as untrusted.
    if (lstat(szPath, &st) != 0) {
        return errno == ENOENT ? VspaceTrust::Absent : VspaceTrust::Untrusted;
    }
    // A second name of the file would be a hard link to some file of root's.
    return S_ISREG(st.st_mode) && st.st_uid == 0 && st.st_nlink == 1 ? VspaceTrust::Trusted : VspaceTrust::Untrusted;
}

// True means the name is ready for a writer, not that a file exists: an absent file is not created
// here. Only an untrusted one is replaced, by an empty file.
bool VspaceFileClaim(const char *szPath)
{
    if (VspaceFileTrust(szPath) != VspaceTrust::Untrusted) {
        return true;
    }
    VLIBC_LOG("%s is no file of the system's, replaced", szPath);
    // If the name has vanished in the meantime, the goal is reached all the same.
    if (unlink(szPath) != 0 && errno != ENOENT) {
        return false;
    }
    // Once root's file holds the name, the sticky "/tmp" keeps others from
    // putting anything else there.
    const vlibc::UniqueFd fd(open(szPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    // Because of O_EXCL the open fails if the name was taken again after the unlink. The
    // descriptor closes on return and leaves the empty file.
    return static_cast<bool>(fd);
}

// Opens a descriptor, checks it and only then makes a stream of it. Modes "w" and "a" claim the
// name first, while "r" and "r+" neither create nor replace a file.
vlibc::UniqueFile VspaceOpenTrusted(const char *szPath, const char *szMode)
{
    int flags = 0;
    const bool plus = std::strchr(szMode, '+') != nullptr;
    switch (szMode[0]) {
    case 'r':
        flags = plus ? O_RDWR : O_RDONLY;
        break;
    case 'w':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT;
        break;
    case 'a':
        flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        break;
    default:
        errno = EINVAL;
        return vlibc::UniqueFile();
    }
    if ((flags & O_CREAT) && !VspaceFileClaim(szPath)) {
        return vlibc::UniqueFile();
    }
    // Non-blocking so that a FIFO planted at the name cannot hold us.
    vlibc::UniqueFd fd(open(szPath, flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644));
    if (!fd) {
        return vlibc::UniqueFile();
    }
    struct stat st;
    // Checks the open descriptor and not the path, since the name could have changed hands after
    // the claim.
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != 0 || st.st_nlink != 1) {
        VLIBC_LOG("%s is no file of the system's, not read", szPath);
        // Callers log errno, and this refusal comes from no failed system call that would have set
        // it.
        errno = EPERM;
        return vlibc::UniqueFile();
    }
    // Emptied only once it is known to be the system's own.
    if (szMode[0] == 'w' && ftruncate(fd.get(), 0) != 0) {
        return vlibc::UniqueFile();
    }
    // The flag was needed for the open alone; the stream gets an ordinary blocking descriptor.
    const int fl = fcntl(fd.get(), F_GETFL);
    if (fl >= 0) {
        fcntl(fd.get(), F_SETFL, fl & ~O_NONBLOCK);
    }
    // The stream owns the descriptor only if fdopen succeeds; otherwise fd keeps it and closes it
    // on return.
    vlibc::UniqueFile file(fdopen(fd.get(), szMode));
    if (file) {
        fd.release();
    }
    return file;
}

// Splits a line such as u1="SPACE:/dev/a,HA:/dev/b" into the key u1 and the text between the
// quotes. Both results point into the line, so they last only as long as its buffer; a line
// without an equals sign gives false.
bool VspaceLineEntry(std::string_view line, std::string_view *pKey, std::string_view *pEntry)
{
    // The first equals sign splits the line; later ones belong to the entry.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
        return false;
    }
    *pKey = line.substr(0, eq);
    std::string_view entry = line.substr(eq + 1);
    // A last line may lack its break: only what is there is cut.
    if (!entry.empty() && entry.back() == '\n') {
        entry.remove_suffix(1);
    }
    // Tested after the line feed is cut, since a carriage return stands before it.
    if (!entry.empty() && entry.back() == '\r') {
        entry.remove_suffix(1);
    }
    if (!entry.empty() && entry.front() == '"') {
        entry.remove_prefix(1);
        // A closing quote is cut only when an opening one was, and a lone quote leaves an empty
        // entry.
        if (!entry.empty() && entry.back() == '"') {
            entry.remove_suffix(1);
        }
    }
    *pEntry = entry;
    return true;
}

// The lock comes first, so the status file is replaced only while other users of the lock are kept
// out. When the claim fails, the lock is not released here.
int VspaceLock::TakeForWrite()
{
    if (Take(VSPACE_LOCK_EXCLUSIVE) != 0) {
        VLIBC_ERR(VLIBC_ERR_LOCK);
        return -1;
    }
    if (!VspaceFileClaim(kVspaceLayerStatusPath)) {
        VLIBC_LOG("failed to claim %s, errno=%m", kVspaceLayerStatusPath);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return -1;
    }
    return 0;
}

// Returns 1 when fn stopped the scan by returning false, 0 when the lines ran out and -1 on an
// error. The exclusive lock is held while fn runs, so fn must not call VEXAVirtualSpaceLayerOpen:
// it would try 201 times with pauses of 50 ms, about 10 seconds, and then fail.
int VspaceScan(const std::function<bool(std::string_view key, const VLIBC_SZ_HASH *pHash)> &fn, bool failOnBadEntry)
{
    FILE *pLock = nullptr;
    const vlibc::UniqueFile file(VEXAVirtualSpaceLayerOpen(&pLock, "r"));
    if (!file) {
        // Replaces the code set by the open, so callers cannot tell a lock failure from a file
        // failure.
        VLIBC_ERR(VLIBC_ERR_SIGNAL);
        return -1;
    }
    // Released after the file is closed.
    const vlibc::Owned<FILE *, VEXAVirtualSpaceLayerUnlock> lock(&pLock);
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    if (!hash) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return -1;
    }
    vlibc::UniqueMalloc<char> raw;
    std::size_t cbRaw = 0;
    ssize_t len = 0;
    while ((len = getline(raw.ptr(), &cbRaw, file.get())) >= 0) {
        std::string_view key;
        std::string_view entry;
        if (!VspaceLineEntry(std::string_view(raw.get(), static_cast<std::size_t>(len)), &key, &entry)) {
            continue;
        }
        // The parser needs a terminated string, and the view may be followed by the closing quote
        // and the line break.
        const std::string text(entry);
        // One hash serves the whole scan; without the reset, items of an earlier line would show
        // up in this one.
        VLIBCSzHashReset(hash.get());
        if (VEXAVirtualSpaceLayerEntryParse(text.c_str(), hash.ptr(), nullptr) != 0) {
            VLIBC_LOG("failed to parse config entry: [%s] " VLIBC_ERR_SUFFIX, text.c_str(), VLIBC_ERR_ARGS);
            // The caller chooses whether one bad line ends the scan or is passed over.
            if (failOnBadEntry) {
                VLIBC_ERR(VLIBC_ERR_EXEC);
                return -1;
            }
            continue;
        }
        // The key and the hash are reused for the next line, so fn must copy what it wants to
        // keep.
        if (!fn(key, hash.get())) {
            return 1;
        }
    }
    return 0;
}

} // namespace storage::internal
