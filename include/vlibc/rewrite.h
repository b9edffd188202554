// The one rewrite of a configuration file that other programs read, for
// every library: the new content goes to a temporary file "<path>.XXXXXX" in
// the same folder, which is flushed, given the old file's owner and mode,
// synced and renamed over it, and the folder synced. A reader sees the old
// file or the new one, whole, even after a power cut; on any failure the old
// file stays as it was. Beside it, the lasting commits that every writer of
// such a file uses.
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

// A file others read is lasting across a power cut only in this order: its
// data synced, then the rename (or the new name), then its folder synced; a
// file that a tool wrote, by one sync of its file system at the barrier where
// it is relied on. Each is 0, or -1 with errno set.
//
// Syncs `fd` (when it is 0 or more), renames `from` over `to` and syncs the
// folder of `to` (and that of `from` when it is another one). On a failure
// of the rename nothing changed; of a sync after it, the new file is in
// place but may not last.
int LastingRename(int fd, const char *from, const char *to);
// Syncs the folder that holds `path`: a rename, a new file, a new folder or a
// removal there lasts from now on. A folder's own path syncs its parent.
int SyncFolderOf(const char *path);
// A new file written through `fd` at `path`: its data, then its name.
int LastingNewFile(int fd, const char *path);
// One sync of the file system that holds `path` (a folder, or a file or name
// in one): every write, rename, new file and removal on it before the call
// lasts. The barrier after files a tool wrote, one for many files.
int SyncFileSystemOf(const char *path);

// How the new file of a rewrite comes to last. AtCommit: the commit syncs
// its data, renames it into place and syncs the folder. AtBarrier: the
// commit only renames it, for a file among others that the caller makes
// lasting together, by one sync of their file system (SyncFileSystemOf)
// before anything relies on any of them; until then a power cut may leave
// the old file, none, or the new one cut short.
enum class Lasting { AtCommit, AtBarrier };

// The rewrite of a file: the new content goes to a temporary file
// "<path>.XXXXXX" in the same folder, which is flushed, given the old file's
// owner and mode, synced and renamed over the old file, and the folder is
// synced. A reader therefore sees the old file or the new one, whole, even
// after a power cut; on any failure before the rename the temporary file is
// removed and the old file stays as it was (a failed sync of the folder after
// it leaves the new file in place, not yet lasting, and fails too).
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
    // How the commit makes the new file last (AtCommit unless set).
    void SetLasting(Lasting lasting) { lasting_ = lasting; }
    // Flush, owner, mode and the sync of the data now, for a writer that
    // tells a failed sync from a failed close or rename. 0, or -1 with the
    // error recorded (VLIBC_ERR_WRITE) and the rewrite abandoned. The commit
    // after it does not sync the data again, unless more was written since.
    int Sync(Where where);
    // Flush, owner, mode, sync, close, rename and the folder's sync (with
    // Lasting::AtBarrier the rename alone, no sync). 0, or -1 with the error
    // recorded (VLIBC_ERR_WRITE, or VLIBC_ERR_RENAME for the rename or the
    // folder's sync).
    int Commit(Where where);
    // Drops the temporary file; the old file is left as it was.
    void Abandon();

private:
    int Open(const char *path, Where where);
    // The stream flushed, nothing lost before: true when so.
    bool Flush();

    std::string path_;
    std::string temp_;
    // Declared before the stream: it outlives every stream that uses it.
    std::unique_ptr<char[]> buffer_;
    UniqueFile out_;
    bool copyFailed_ = false;
    Lasting lasting_ = Lasting::AtCommit;
    // Where the temporary file stood when Sync made it lasting; -1 for never.
    off_t syncedAt_ = -1;
    mode_t mode_ = 0;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

} // namespace vlibc
