// The one rewrite of a file that other programs read (vlibc/rewrite.h).
#include <sys/stat.h>
#include <unistd.h>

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

Rewrite::~Rewrite()
{
    Abandon();
}

void Rewrite::Abandon()
{
    out_.reset();
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
}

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
    if (fstat(fileno(old), &st) != 0) {
        RecordError(VLIBC_ERR_STAT, where);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        RecordError(VLIBC_ERR_OPEN, where);
        return -1;
    }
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
    Abandon();
    path_ = path;
    std::string name = path_ + ".XXXXXX";
    if (name.size() >= PATH_MAX) {
        RecordError(VLIBC_ERR_OPEN, where);
        return -1;
    }
    out_.reset(VLIBCFileTempfileOpen(name.data()));
    if (!out_) {
        RecordError(VLIBC_ERR_OPEN, where);
        return -1;
    }
    temp_ = name;
    return 0;
}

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
    buffer_ = std::move(buffer);
    return 0;
}

int Rewrite::Commit(Where where)
{
    if (!out_) {
        RecordError(VLIBC_ERR_WRITE, where);
        return -1;
    }
    FILE *out = out_.get();
    const int fd = fileno(out);
    if (ferror(out) || fflush(out) != 0 || fsync(fd) != 0 || fchown(fd, uid_, gid_) != 0 || fchmod(fd, mode_) != 0) {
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
    if (rename(temp_.c_str(), path_.c_str()) != 0) {
        int saved = errno;
        RecordError(VLIBC_ERR_RENAME, where);
        Abandon();
        errno = saved; // for the caller's log line
        return -1;
    }
    temp_.clear();
    return 0;
}

} // namespace vlibc
