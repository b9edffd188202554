// The locked read of one share, and the handle it may keep for the write of
// the same unit of work.
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "share_int.h"

namespace shares::internal {

namespace {

// Every change of the inode the watch can report.
constexpr uint32_t kChanges = IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF;

bool SameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

int LibraryFd(const VEXA_SHARE_DB &shareDb)
{
    return shareDb.pDb && shareDb.pDb->db ? shareDb.pDb->db->fd(shareDb.pDb->db) : -1;
}

} // namespace

ShareDbKept::~ShareDbKept()
{
    Drop();
}

void ShareDbKept::Drop()
{
    if (db_) {
        VEXAShareDBClose(db_);
        db_ = nullptr;
    }
    if (watch_ >= 0) {
        close(watch_);
        watch_ = -1;
    }
}

void ShareDbKept::Keep(VEXA_SHARE_DB *pShareDb)
{
    Drop();
    db_ = pShareDb;
    const int fd = db_ ? LibraryFd(*db_) : -1;
    watch_ = fd >= 0 ? inotify_init1(IN_NONBLOCK | IN_CLOEXEC) : -1;
    // The watch is put on the inode the library reads, named through its
    // own descriptor, whatever the path names by now.
    char self[64];
    std::snprintf(self, sizeof(self), "/proc/self/fd/%d", fd);
    if (watch_ < 0 || inotify_add_watch(watch_, self, kChanges) < 0 || fstat(fd, &seen_) != 0) {
        Drop();
    }
}

VEXA_SHARE_DB *ShareDbKept::Take()
{
    if (!db_) {
        return nullptr;
    }
    // Any event, or a queue that overflowed, is a change.
    char event[sizeof(struct inotify_event) + 256];
    const ssize_t n = read(watch_, event, sizeof(event));
    struct stat now, named;
    const bool unchanged = n < 0 && errno == EAGAIN && fstat(LibraryFd(*db_), &now) == 0 &&
                           stat(kShareDbPath, &named) == 0 && SameFile(seen_, now) && SameFile(seen_, named);
    if (!unchanged) {
        Drop();
        return nullptr;
    }
    VEXA_SHARE_DB *db = db_;
    db_ = nullptr;
    close(watch_);
    watch_ = -1;
    return db;
}

int ShareGetKeeping(const char *szName, VEXA_SHARE **ppShare, ShareDbKept *pKept)
{
    VLIBC_CHECK_ARG(((void *)0) != szName, -1);
    VLIBC_CHECK_ARG(NULL != ppShare, -1);
    ShareDbReader reader(VLIBC_SRC_FILE, __LINE__);
    if (!reader.Ok()) {
        return -1;
    }
    const int rc = VEXAShareDBGet(reader.Db(), szName, ppShare);
    if (rc == 0 && pKept) {
        pKept->Keep(reader.Release());
    }
    return rc;
}

} // namespace shares::internal

int VEXAShareGet(const char *szName, VEXA_SHARE **ppShare)
{
    return shares::internal::ShareGetKeeping(szName, ppShare, nullptr);
}
