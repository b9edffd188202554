// The one rewrite of a file that other programs read (vlibc/rewrite.h).
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <string>

#include "file_int.h"
#include "vlibc/file.h"
#include "vlibc/rewrite.h"

namespace vlibc {

void RecordError(int code, Where where)
{
    VLIBCErrorSet(code, where.file, where.line);
}

// A rewrite that was not committed leaves the target as it was and no temporary behind.
Rewrite::~Rewrite()
{
    Abandon();
}

// Can be called repeatedly: an empty temp_ means there is no file to remove.
void Rewrite::Abandon()
{
    out_.reset();
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
}

// The umask can be read only by setting it, so it is put back at once. A mask of 027 gives 0640.
mode_t Rewrite::CreateMode()
{
    mode_t mask = umask(022);
    umask(mask);
    return 0666 & ~mask;
}

int Rewrite::OpenExisting(const char *path, UniqueFile &in, Where where)
{
    in.reset(fopen(path, "re"));
    if (!in) {
        RecordError(VLIBC_ERR_OPEN, where);
        return -1;
    }
    return Begin(path, in.get(), where);
}

// On success the caller tells the two cases apart by in: it holds the old file, or is empty when
// the file was missing and a new one was begun.
int Rewrite::OpenOrCreate(const char *path, const char *openMode, mode_t createMode, UniqueFile &in, Where where)
{
    switch (core::internal::OpenExisting(path, openMode, in)) {
    case core::internal::OpenResult::Opened:
        return Begin(path, in.get(), where);
    case core::internal::OpenResult::Missing:
        return BeginNew(path, createMode, geteuid(), getegid(), where);
    case core::internal::OpenResult::Failed:
        break;
    }
    RecordError(VLIBC_ERR_OPEN, where);
    return -1;
}

int Rewrite::Begin(const char *path, FILE *old, Where where)
{
    struct stat st;
    // Asks the open stream, not the path, so mode and owner belong to the very file being read.
    if (fstat(fileno(old), &st) != 0) {
        RecordError(VLIBC_ERR_STAT, where);
        return -1;
    }
    // Opening a folder for reading succeeds, so it has to be turned away here.
    if (S_ISDIR(st.st_mode)) {
        RecordError(VLIBC_ERR_OPEN, where);
        return -1;
    }
    // Keeps the permission, set-ID and sticky bits and drops the file type.
    mode_ = st.st_mode & 07777;
    uid_ = st.st_uid;
    gid_ = st.st_gid;
    return Open(path, where);
}

int Rewrite::BeginNew(const char *path, mode_t mode, uid_t uid, gid_t gid, Where where)
{
    mode_ = mode & 07777;
    uid_ = uid;
    gid_ = gid;
    return Open(path, where);
}

int Rewrite::Open(const char *path, Where where)
{
    // Drops any rewrite still in progress, so one object can serve several files in turn.
    Abandon();
    copyFailed_ = false;
    syncedAt_ = -1;
    path_ = path;
    // The temporary sits beside the target, so the final rename stays within one folder.
    std::string name = path_ + ".XXXXXX";
    // PATH_MAX counts the closing NUL and size() does not, hence >=.
    if (name.size() >= PATH_MAX) {
        RecordError(VLIBC_ERR_OPEN, where);
        return -1;
    }
    out_.reset(VLIBCFileTempfileOpen(name.data()));
    if (!out_) {
        RecordError(VLIBC_ERR_OPEN, where);
        return -1;
    }
    // Set only once the file exists, so Abandon cannot unlink a name this object did not create.
    temp_ = name;
    return 0;
}

// Gives the stream a larger buffer. Call it after a begin and before the first write, as setvbuf
// requires.
int Rewrite::Buffer(size_t size, Where where)
{
    if (!out_) {
        // Nothing begun: as a commit without a stream.
        RecordError(VLIBC_ERR_WRITE, where);
        return -1;
    }
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (!buffer || setvbuf(out_.get(), buffer.get(), _IOFBF, size) != 0) {
        RecordError(VLIBC_ERR_OUT_OF_MEMORY, where);
        return -1;
    }
    // Kept as a member because the stream goes on using this memory until it is closed.
    buffer_ = std::move(buffer);
    return 0;
}

namespace {

// Repeats after short writes until all bytes are out; errno tells why it stopped early.
bool WriteAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// Copies length bytes of fd from offset, or everything up to its end when length is negative. fd's
// own position is not moved.
int Rewrite::CopyFrom(int fd, off_t offset, off_t length, bool *pReadFailed)
{
    bool readFailed = false;
    const auto fail = [&](int err) {
        // Remembered so that Flush, and with it Sync and Commit, refuses a file with a partial
        // copy in it.
        copyFailed_ = true;
        if (pReadFailed) {
            *pReadFailed = readFailed;
        }
        errno = err;
        return -1;
    };
    FILE *out = out_.get();
    if (!out) {
        return fail(EBADF);
    }
    // The copy goes straight to the descriptor, so text still in the stream's buffer must go out
    // first to keep the order.
    if (fflush(out) != 0) {
        return fail(errno);
    }
    const int to = fileno(out);
    bool inKernel = true;
    char chunk[65536];
    while (length != 0) {
        // One call moves at most about 2 GB.
        const size_t want = static_cast<size_t>(length < 0 ? off_t{1} << 30 : std::min<off_t>(length, off_t{1} << 30));
        ssize_t n;
        if (inKernel) {
            // sendfile advances this copy; offset moves only below, so a retry or the fallback
            // resumes at the right byte.
            off_t at = offset;
            n = sendfile(to, fd, &at, want);
            if (n < 0 && (errno == EINVAL || errno == ENOSYS)) {
                // Files the kernel cannot copy between: through the buffer.
                inKernel = false;
                continue;
            }
            if (n < 0 && errno != EINTR) {
                // Which side failed: the file read again where it stopped.
                const int err = errno;
                char probe;
                readFailed = pread(fd, &probe, 1, offset) < 0;
                return fail(err);
            }
        } else {
            n = pread(fd, chunk, std::min(want, sizeof(chunk)), offset);
            if (n < 0 && errno != EINTR) {
                readFailed = true;
                return fail(errno);
            }
            if (n > 0 && !WriteAll(to, chunk, static_cast<size_t>(n))) {
                return fail(errno);
            }
        }
        if (n < 0) {
            continue;
        }
        // The end of the source is expected with a negative length; otherwise the source is
        // shorter than asked, which counts as a read failure.
        if (n == 0) {
            if (length < 0) {
                break;
            }
            readFailed = true;
            return fail(EIO);
        }
        offset += n;
        // Of 100 bytes with 60 moved, 40 remain; a negative length is left alone and keeps meaning
        // up to the end.
        if (length > 0) {
            length -= n;
        }
    }
    return 0;
}

bool Rewrite::Flush()
{
    return out_ && !copyFailed_ && !ferror(out_.get()) && fflush(out_.get()) == 0;
}

// Puts the content on the disk ahead of Commit. fchown precedes fchmod because changing the owner
// can clear the set-ID bits.
int Rewrite::Sync(Where where)
{
    const int fd = out_ ? fileno(out_.get()) : -1;
    // Owner and mode before the sync, so that they last with the data.
    if (!Flush() || fchown(fd, uid_, gid_) != 0 || fchmod(fd, mode_) != 0 || fsync(fd) != 0) {
        RecordError(VLIBC_ERR_WRITE, where);
        Abandon();
        return -1;
    }
    // Commit compares this offset with its own: 500 both times means its chown, chmod and fsync
    // can be skipped.
    syncedAt_ = lseek(fd, 0, SEEK_CUR);
    return 0;
}

int Rewrite::Commit(Where where)
{
    // Also fails when no stream is open, so out_ is valid from here on.
    if (!Flush()) {
        RecordError(VLIBC_ERR_WRITE, where);
        Abandon();
        return -1;
    }
    const int fd = fileno(out_.get());
    // Every write moves the file's offset: one where Sync left it wrote
    // nothing after the sync.
    const bool synced = syncedAt_ >= 0 && lseek(fd, 0, SEEK_CUR) == syncedAt_;
    if (!synced &&
        (fchown(fd, uid_, gid_) != 0 || fchmod(fd, mode_) != 0 || (lasting_ == Lasting::AtCommit && fsync(fd) != 0))) {
        RecordError(VLIBC_ERR_WRITE, where);
        Abandon();
        return -1;
    }
    // Closed here, where a lost write still shows, before the rename.
    if (out_.CloseChecked() != 0) {
        RecordError(VLIBC_ERR_WRITE, where);
        Abandon();
        return -1;
    }
    // The rename swaps the files in one step: a reader opening the path gets the whole old file or
    // the whole new one.
    if (rename(temp_.c_str(), path_.c_str()) != 0) {
        int saved = errno;
        RecordError(VLIBC_ERR_RENAME, where);
        Abandon();
        errno = saved; // for the caller's log line
        return -1;
    }
    // The temporary's name is gone now, so Abandon must not try to unlink it.
    temp_.clear();
    // Until its folder is synced the rename may be undone by a power cut,
    // bringing the old file back after the new one was relied on.
    if (lasting_ == Lasting::AtCommit && SyncFolderOf(path_.c_str()) != 0) {
        // The new content is already in place here; -1 says only that it may not survive a power
        // cut.
        int saved = errno;
        RecordError(VLIBC_ERR_RENAME, where);
        errno = saved;
        return -1;
    }
    return 0;
}

} // namespace vlibc
