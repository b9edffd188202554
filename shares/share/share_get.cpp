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

// The process's watch instance, kept for its life: closing an instance
// waits for the kernel to retire every reader of its marks, milliseconds on
// each share change, where removing a watch from a kept one costs
// microseconds. One keeper at a time uses it, since a keeper reads the
// queue empty; another one at the same time makes an instance of its own.
// A forked child, which would share the parent's instance and its queue,
// makes one of its own too.
struct KeptInstance {
    pid_t owner = 0;
    int fd = -1;
    bool taken = false;
};
KeptInstance gInstance;

// An instance for one keeper: the kept one (*pOwn false) or a new one; -1
// when none could be made.
int TakeInstance(bool *pOwn)
{
    const pid_t self = getpid();
    if (gInstance.owner != self) {
        if (gInstance.fd >= 0) {
            close(gInstance.fd); // the child's reference alone
        }
        gInstance = {.owner = self};
    }
    if (!gInstance.taken) {
        if (gInstance.fd < 0) {
            gInstance.fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        }
        if (gInstance.fd >= 0) {
            gInstance.taken = true;
            *pOwn = false;
            return gInstance.fd;
        }
    }
    *pOwn = true;
    return inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

void GiveInstance(int fd, bool own)
{
    if (own) {
        close(fd);
    } else if (gInstance.owner == getpid() && gInstance.fd == fd) {
        gInstance.taken = false;
    }
}

// No watch: watch descriptors start at 1.
constexpr int kNoWatch = 0;

// The instance's queue, read empty; true when it held news of the watch:
// an event of it, its end (the inode gone), or an overflow, which may have
// lost one. Events of watches removed earlier are passed over.
bool ReadEvents(int instance, int watch)
{
    alignas(struct inotify_event) char events[4096];
    bool reported = false;
    ssize_t n;
    while ((n = read(instance, events, sizeof(events))) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(events + at);
            reported = reported || event->wd == watch || (event->mask & IN_Q_OVERFLOW);
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
    return reported || !(n < 0 && errno == EAGAIN);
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
    Unwatch();
}

void ShareDbKept::Unwatch()
{
    if (watch_ >= 0) {
        inotify_rm_watch(instance_, watch_);
        watch_ = -1;
    }
    if (instance_ >= 0) {
        GiveInstance(instance_, ownInstance_);
        instance_ = -1;
    }
}

void ShareDbKept::Keep(VEXA_SHARE_DB *pShareDb)
{
    Drop();
    db_ = pShareDb;
    const int fd = db_ ? LibraryFd(*db_) : -1;
    instance_ = fd >= 0 ? TakeInstance(&ownInstance_) : -1;
    if (instance_ < 0) {
        Drop();
        return;
    }
    // What earlier watches left in the queue is no news of this one.
    ReadEvents(instance_, kNoWatch);
    // The watch is put on the inode the library reads, named through its
    // own descriptor, whatever the path names by now.
    char self[64];
    std::snprintf(self, sizeof(self), "/proc/self/fd/%d", fd);
    watch_ = inotify_add_watch(instance_, self, kChanges);
    if (watch_ < 0 || fstat(fd, &seen_) != 0) {
        Drop();
    }
}

VEXA_SHARE_DB *ShareDbKept::Take()
{
    if (!db_) {
        return nullptr;
    }
    struct stat now, named;
    const bool unchanged = !ReadEvents(instance_, watch_) && fstat(LibraryFd(*db_), &now) == 0 &&
                           stat(kShareDbPath, &named) == 0 && SameFile(seen_, now) && SameFile(seen_, named);
    if (!unchanged) {
        Drop();
        return nullptr;
    }
    VEXA_SHARE_DB *db = db_;
    db_ = nullptr;
    Unwatch();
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
