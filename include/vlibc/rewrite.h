// The one rewrite of a configuration file that other programs read, for
// every library: the new content goes to a temporary file "<path>.XXXXXX" in
// the same folder, which is flushed, synced, given the old file's owner and
// mode and renamed over it. A reader sees the old file or the new one, whole,
// even after a crash; on any failure the old file stays as it was.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <memory>
#include <string>

#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace vlibc {

// Where an error is recorded: the public function's own file and line, so
// that the record names the caller of a shared helper, not the helper.
struct Where {
    const char *file;
    int line;
};
#define VLIBC_HERE (::vlibc::Where{VLIBC_SRC_FILE, __LINE__})

void RecordError(int code, Where where);

// The rewrite of a file: the new content goes to a temporary file
// "<path>.XXXXXX" in the same folder, which is flushed, synced, given the old
// file's owner and mode and renamed over the old file. A reader therefore
// sees the old file or the new one, whole, even after a crash; on any failure
// the temporary file is removed and the old file stays as it was.
class Rewrite {
public:
    Rewrite() = default;
    ~Rewrite();
    Rewrite(const Rewrite &) = delete;
    Rewrite &operator=(const Rewrite &) = delete;

    // For an existing file, opened as `old`: its owner and mode are kept. A
    // directory is refused. 0, or -1 with the error recorded.
    int Begin(const char *path, FILE *old, Where where);
    // For a file that does not exist yet: it gets this mode and owner.
    int BeginNew(const char *path, mode_t mode, uid_t uid, gid_t gid, Where where);
    // The mode a file created with fopen "w" would get (0666 less the umask).
    static mode_t CreateMode();

    // Opens an existing file for reading into `in` and begins its rewrite.
    // 0, or -1 with the error recorded (VLIBC_ERR_OPEN when it cannot be opened).
    int OpenExisting(const char *path, vlibc::UniqueFile &in, Where where);
    // The same, but a missing file (OpenExisting) is begun empty, to be
    // created with `createMode` and the caller's owner; `in` then stays
    // without a stream.
    int OpenOrCreate(const char *path, const char *openMode, mode_t createMode, vlibc::UniqueFile &in, Where where);

    FILE *Out() const { return out_.get(); }
    // A stream buffer of `size` bytes for Out() in place of the C library's
    // few kilobytes, for a writer of many lines: set after Begin, before the
    // first write. 0, or -1 with the error recorded (VLIBC_ERR_OUT_OF_MEMORY; VLIBC_ERR_WRITE before
    // Begin).
    int Buffer(size_t size, Where where);
    // Appends `length` bytes of the open file `fd` from `offset` on (a
    // negative length: up to its end), in the kernel where the system can,
    // without a pass through the program. 0; -1 with errno set (EIO when
    // the file ends before them) and *pReadFailed telling whether reading
    // the file failed; Commit then fails too.
    int CopyFrom(int fd, off_t offset, off_t length, bool *pReadFailed = nullptr);
    // Flush, sync, owner, mode, close and rename. 0, or -1 with the error
    // recorded (VLIBC_ERR_WRITE, or VLIBC_ERR_RENAME for the rename).
    int Commit(Where where);
    // Drops the temporary file; the old file is left as it was.
    void Abandon();

private:
    int Open(const char *path, Where where);

    std::string path_;
    std::string temp_;
    // Declared before the stream: it outlives every stream that uses it.
    std::unique_ptr<char[]> buffer_;
    UniqueFile out_;
    bool copyFailed_ = false;
    mode_t mode_ = 0;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

} // namespace vlibc
