// Opening a record database file.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "bdb_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace {

// The open flags the library accepts, beside the two we always add.
constexpr int kPassedFlags = O_CREAT | O_EXCL | O_TRUNC | O_NONBLOCK;
constexpr int kAlwaysFlags = O_NOFOLLOW | O_CLOEXEC;

int OpenErrnoCode(int err)
{
    switch (err) {
    case ENOENT:
        return VLIBC_ERR_NOT_REGULAR;
    case EACCES:
        return VLIBC_ERR_PERMISSION;
    case ENOSPC:
        return VLIBC_ERR_NO_SPACE;
    default:
        return VLIBC_ERR_OPEN;
    }
}

// A file the library cannot read as a btree of its format may still be
// someone's only copy (a flag or a library mix-up gives the same answer), so
// it is renamed beside itself with the time, never removed.
void MoveAside(const char *szPath)
{
    char stamp[32];
    const time_t now = time(nullptr);
    struct tm tmNow;
    localtime_r(&now, &tmNow);
    strftime(stamp, sizeof(stamp), "%Y%m%d%H%M%S", &tmNow);
    const std::string base = std::string(szPath) + "." + stamp;
    for (int n = 0; n < 100; ++n) {
        const std::string target = n == 0 ? base : base + "-" + std::to_string(n);
        if (renameat2(AT_FDCWD, szPath, AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            VLIBC_LOG("[%s] format error, moved aside to [%s].", szPath, target.c_str());
            return;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    VLIBC_LOG("[%s] format error, errno=%d/%m, left in place.", szPath, errno);
}

// The library trusts every size and page number it reads from a page: a
// file damaged on the disk (a write cut by a power loss, another program's
// bytes) makes it read outside its buffers or walk a page loop for ever.
// Before the library sees a file, every page it can reach is checked
// against its own layout of a btree file (page 0 the meta page, page 1 the
// root; each page's header, index and items inside the page; child and
// overflow page numbers inside the file; the leaves chained left to right).
// A file whose meta page is not of this format is handled as one of another
// format; one of this format with a damaged page is refused and left where
// it is, so that its records stay where a person can recover them and no
// caller takes them for absent.
class BtreeCheck {
public:
    // The bytes stay the caller's and outlive the check.
    explicit BtreeCheck(std::string_view bytes) : file_(bytes) {}

    // Whether the meta page names this format (in either byte order).
    bool OfTheFormat() const
    {
        if (file_.size() < kMetaBytes) {
            return false;
        }
        std::uint32_t magic;
        std::memcpy(&magic, file_.data(), 4);
        return magic == kMagic || magic == __builtin_bswap32(kMagic);
    }

    bool Sound()
    {
        if (file_.size() < kMetaBytes) {
            return false;
        }
        const uint32_t magic = U32(0);
        swap_ = magic == __builtin_bswap32(kMagic);
        if (U32(0) != kMagic || U32(4) != kVersion) {
            return false;
        }
        psize_ = U32(8);
        if (psize_ < 512 || psize_ > 65536 || psize_ % 4 != 0 || file_.size() % psize_ != 0) {
            return false;
        }
        pages_ = file_.size() / psize_;
        seen_.assign(pages_, false);
        return pages_ >= 2 && Walk(kRoot, 0) && LeavesChained();
    }

private:
    static constexpr uint32_t kMagic = 0x053162;
    static constexpr uint32_t kVersion = 3;
    static constexpr size_t kMetaBytes = 24;
    static constexpr uint32_t kRoot = 1;
    static constexpr size_t kHeader = 20; // page, previous, next, flags, lower, upper
    static constexpr uint32_t kInternal = 0x01, kLeaf = 0x02, kOverflow = 0x04, kTypeMask = 0x1F;
    static constexpr uint8_t kBigData = 0x01, kBigKey = 0x02;
    static constexpr int kMaxDepth = 32;

    uint32_t U32(size_t at) const
    {
        uint32_t v;
        std::memcpy(&v, file_.data() + at, 4);
        return swap_ ? __builtin_bswap32(v) : v;
    }
    uint16_t U16(size_t at) const
    {
        uint16_t v;
        std::memcpy(&v, file_.data() + at, 2);
        return swap_ ? __builtin_bswap16(v) : v;
    }
    static size_t Aligned(uint64_t n) { return static_cast<size_t>((n + 3) & ~uint64_t{3}); }

    // The page's item offsets, when its header and index lie inside it.
    bool Items(uint32_t pgno, uint32_t type, std::vector<size_t> *pOffsets) const
    {
        const size_t page = static_cast<size_t>(pgno) * psize_;
        const uint16_t lower = U16(page + 16), upper = U16(page + 18);
        if (U32(page) != pgno || (U32(page + 12) & kTypeMask) != type || lower < kHeader || lower > upper ||
            upper > psize_ || (lower - kHeader) % 2 != 0) {
            return false;
        }
        for (size_t i = kHeader; i < lower; i += 2) {
            const uint16_t at = U16(page + i);
            if (at < upper || at >= psize_) {
                return false;
            }
            pOffsets->push_back(page + at);
        }
        return true;
    }

    // A big item: its overflow chain, of the pages its size needs.
    bool Chain(size_t ref) const
    {
        uint32_t pgno = U32(ref);
        uint64_t left = U32(ref + 4);
        for (size_t n = 0; left > 0; ++n) {
            if (n >= pages_ || pgno < 2 || pgno >= pages_) {
                return false;
            }
            const size_t page = static_cast<size_t>(pgno) * psize_;
            if (U32(page) != pgno || (U32(page + 12) & kTypeMask) != kOverflow) {
                return false;
            }
            left -= std::min<uint64_t>(left, psize_ - kHeader);
            pgno = U32(page + 8);
        }
        return true;
    }

    // A big part is stored as its first overflow page and its size.
    bool Part(size_t at, uint32_t size, bool big) const { return !big || (size == 8 && Chain(at)); }

    bool Walk(uint32_t pgno, int depth)
    {
        if (depth > kMaxDepth || pgno < 1 || pgno >= pages_ || seen_[pgno]) {
            return false;
        }
        seen_[pgno] = true;
        const size_t page = static_cast<size_t>(pgno) * psize_;
        const size_t end = page + psize_;
        const uint32_t type = U32(page + 12) & kTypeMask;
        std::vector<size_t> items;
        if (type == kLeaf) {
            if (!Items(pgno, kLeaf, &items)) {
                return false;
            }
            for (size_t at : items) {
                if (at + 9 > end) {
                    return false;
                }
                const uint32_t ksize = U32(at), dsize = U32(at + 4);
                const uint8_t flags = static_cast<uint8_t>(file_[at + 8]);
                if (at + Aligned(uint64_t{9} + ksize + dsize) > end || !Part(at + 9, ksize, flags & kBigKey) ||
                    !Part(at + 9 + ksize, dsize, flags & kBigData)) {
                    return false;
                }
            }
            leaves_.push_back(pgno);
            return true;
        }
        if (type != kInternal || !Items(pgno, kInternal, &items) || items.empty()) {
            return false;
        }
        for (size_t at : items) {
            if (at + 9 > end) {
                return false;
            }
            const uint32_t ksize = U32(at);
            const uint8_t flags = static_cast<uint8_t>(file_[at + 8]);
            if (at + Aligned(uint64_t{9} + ksize) > end || !Part(at + 9, ksize, flags & kBigKey) ||
                !Walk(U32(at + 4), depth + 1)) {
                return false;
            }
        }
        return true;
    }

    // A cursor walks the leaves by their sibling numbers.
    bool LeavesChained() const
    {
        for (size_t i = 0; i < leaves_.size(); ++i) {
            const size_t page = static_cast<size_t>(leaves_[i]) * psize_;
            const uint32_t prev = i == 0 ? 0 : leaves_[i - 1];
            const uint32_t next = i + 1 == leaves_.size() ? 0 : leaves_[i + 1];
            if (U32(page + 4) != prev || U32(page + 8) != next) {
                return false;
            }
        }
        return true;
    }

    std::string_view file_;
    bool swap_ = false;
    uint32_t psize_ = 0;
    size_t pages_ = 0;
    std::vector<bool> seen_;
    std::vector<uint32_t> leaves_;
};

enum class FileState { kSound, kOtherFormat, kDamaged };

// Whether the open file is empty (a new database) or a sound btree file,
// its bytes read whole into memory of this call's own.
FileState FileSound(int fd, const struct stat &st)
{
    if (st.st_size == 0) {
        return FileState::kSound;
    }
    const size_t size = static_cast<size_t>(st.st_size);
    // Not zeroed first: the read fills every byte of it, or the file is not
    // checked at all.
    const auto bytes = std::make_unique_for_overwrite<char[]>(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, bytes.get() + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return FileState::kDamaged;
        }
        done += static_cast<size_t>(n);
    }
    BtreeCheck check(std::string_view(bytes.get(), size));
    if (!check.OfTheFormat()) {
        return FileState::kOtherFormat;
    }
    return check.Sound() ? FileState::kSound : FileState::kDamaged;
}

// Opens the file itself; with O_CREAT tells whether this call made it, so
// that a database it made and that never came into use can be taken away
// again. A file made by another opener in between is opened as it is.
int OpenOwn(const char *szPath, int iFlags, mode_t mode, bool *pCreated)
{
    *pCreated = false;
    const int base = (iFlags & O_ACCMODE) | O_NONBLOCK | kAlwaysFlags;
    if (!(iFlags & O_CREAT)) {
        return open(szPath, base);
    }
    if (iFlags & O_EXCL) {
        const int fd = open(szPath, base | O_CREAT | O_EXCL, mode);
        *pCreated = fd >= 0;
        return fd;
    }
    constexpr int kTries = 8;
    for (int n = 0;; ++n) {
        int fd = open(szPath, base);
        if (fd >= 0 || errno != ENOENT || n == kTries) {
            return fd;
        }
        fd = open(szPath, base | O_CREAT | O_EXCL, mode);
        if (fd >= 0 || errno != EEXIST) {
            *pCreated = fd >= 0;
            return fd;
        }
    }
}

// A file of another format may be someone's only copy: only an open that
// is to write the database moves it out of the way; an open to read leaves
// it where it is.
void OtherFormat(const char *szPath, int iFlags)
{
    VLIBC_ERR(VLIBC_ERR_DB_FORMAT);
    if ((iFlags & O_ACCMODE) == O_RDWR) {
        MoveAside(szPath);
    } else {
        VLIBC_LOG("[%s] format error, opened to read, left in place.", szPath);
    }
}

} // namespace

namespace core::internal {

void RemoveIfStill(const char *szPath, const struct stat &st)
{
    struct stat now;
    if (lstat(szPath, &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
        unlink(szPath);
    }
}

} // namespace core::internal

VLIBC_BDB *VLIBCBdbOpenMode(const char *szPath, int iFlags, int fAllowDup, mode_t mode)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, nullptr);
    VLIBC_CHECK_ARG('\0' != szPath[0], nullptr);
    // The library answers a flag it does not know with the same EINVAL as a
    // file of another format: such flags are refused before the file is
    // touched.
    VLIBC_CHECK_ARG(O_RDONLY == (iFlags & O_ACCMODE) || O_RDWR == (iFlags & O_ACCMODE), nullptr);
    VLIBC_CHECK_ARG(0 == (iFlags & ~(O_ACCMODE | kPassedFlags | kAlwaysFlags)), nullptr);

    // Freed on every failure below; handed to the caller at the end.
    vlibc::UniqueMalloc<VLIBC_BDB> handle(static_cast<VLIBC_BDB *>(std::calloc(1, sizeof(VLIBC_BDB))));
    if (!handle) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    VLIBC_BDB *pDb = handle.get();

    // The library opens by name and cannot be given O_NOFOLLOW; the file is
    // opened (and created, with the explicit mode) here first, and the
    // library's descriptor must then name the same file.
    bool created = false;
    const vlibc::UniqueFd own(OpenOwn(szPath, iFlags, mode, &created));
    struct stat stOwn;
    if (own.get() < 0 || fstat(own.get(), &stOwn) != 0) {
        const int err = errno;
        if (created) {
            unlink(szPath);
        }
        VLIBC_ERR(OpenErrnoCode(err));
        if (OpenErrnoCode(err) == VLIBC_ERR_OPEN) {
            errno = err;
            VLIBC_LOG_NOTICE("errno=%d/%m, open [%s] failed.", err, szPath);
        }
        return nullptr;
    }
    // A file this open made is taken away again when the open fails, so that
    // a failed open leaves no empty database behind.
    struct Made {
        const char *path;
        const struct stat *st;
        bool keep = false;
        ~Made()
        {
            if (path && !keep) {
                core::internal::RemoveIfStill(path, *st);
            }
        }
    } made{created ? szPath : nullptr, &stOwn};
    if (created) {
        pDb->szCreated = strdup(szPath);
        if (!pDb->szCreated) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            return nullptr;
        }
    }
    // Freed with the handle when the open fails.
    vlibc::UniqueMalloc<char> createdPath(pDb->szCreated);

    if (!S_ISREG(stOwn.st_mode)) {
        VLIBC_LOG("[%s] is not a regular file.", szPath);
        VLIBC_ERR(VLIBC_ERR_NOT_REGULAR);
        return nullptr;
    }

    // A file to be emptied is not read.
    if (!(iFlags & O_TRUNC)) {
        switch (FileSound(own.get(), stOwn)) {
        case FileState::kSound:
            break;
        case FileState::kOtherFormat:
            OtherFormat(szPath, iFlags);
            return nullptr;
        case FileState::kDamaged:
            VLIBC_LOG("[%s] has a damaged page, left in place.", szPath);
            VLIBC_ERR(VLIBC_ERR_BDB_READ);
            return nullptr;
        }
    }

    BTREEINFO info;
    std::memset(&info, 0, sizeof(info));
    info.flags = R_DUP;
    const int libFlags = iFlags & (O_ACCMODE | O_TRUNC | O_NONBLOCK);
    pDb->db = dbopen(szPath, libFlags, static_cast<int>(mode), DB_BTREE, fAllowDup ? &info : nullptr);
    if (!pDb->db) {
        const int err = errno;
        if (err == EINVAL) {
            OtherFormat(szPath, iFlags);
            return nullptr;
        }
        VLIBC_ERR(OpenErrnoCode(err));
        if (OpenErrnoCode(err) == VLIBC_ERR_OPEN) {
            errno = err;
            VLIBC_LOG_NOTICE("errno=%d/%m, dbopen failed.", err);
        }
        return nullptr;
    }

    struct stat stLib;
    const int libFd = pDb->db->fd(pDb->db);
    if (libFd < 0 || fstat(libFd, &stLib) != 0 || stLib.st_dev != stOwn.st_dev || stLib.st_ino != stOwn.st_ino) {
        pDb->db->close(pDb->db);
        VLIBC_LOG("[%s] was replaced while it was opened.", szPath);
        VLIBC_ERR(VLIBC_ERR_OPEN);
        return nullptr;
    }
    pDb->cursorType = VLIBC_BDB_CURSOR_NEXT;
    pDb->allowDup = fAllowDup ? 1 : 0;
    made.keep = true;
    (void)createdPath.release();
    return handle.release();
}

VLIBC_BDB *VLIBCBdbOpen(const char *szPath, int iFlags, int fAllowDup)
{
    return VLIBCBdbOpenMode(szPath, iFlags, fAllowDup, 0666);
}
