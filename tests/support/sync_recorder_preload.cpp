// Preloaded into every program of the appliance while a run is recorded
// (through the appliance's "/etc/ld.so.preload", so that it follows the
// updater into cp, mv, xz, tar, dd and the shell scripts it starts, whose
// environment holds PATH only), it appends to /.vexasim/sync/log, one line
// per event, what a power cut depends on, for the file systems listed in
// /.vexasim/sync/roots:
//
//   W  a file opened for writing, written, truncated (once per file until
//      another event is logged)
//   F  fsync or fdatasync of a file or folder, with a manifest of it
//   S  syncfs, sync or umount, with a manifest of the whole file system
//   M  a root mounted, with a manifest of what it holds (not a sync)
//   C  a file, folder, scratch file or link created; R a rename; U a removal
//   X  bytes written into a root that keeps no cache (a flash chip's image):
//      where, how many, and the bytes themselves, kept beside the log
//
// A manifest lists each inode with its path and the bytes it held then,
// kept aside in /.vexasim/sync/stash (sync_manifest.h), so that the
// crash-state check (crash_states.h) can rebuild what a power cut at any
// point leaves. Every line is "kind <tab> pid <tab> program <tab> ...".
// Syncs outside those file systems are logged with the root "-": they count
// as syncs and make nothing lasting that the check follows.
//
// Built without sanitizers, like the other tools of the simulated appliance.
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "sync_manifest.h"

using namespace vexasim::syncrec;

namespace {

struct Recorder {
    int log = -1;
    std::vector<Root> roots;
    bool anyNoCache = false;
    char program[64] = "";
    bool busy = false; // the recorder's own calls are not events
} gRec;

// What was last logged for a descriptor: its inode, and the size of the log
// then (a write is logged again only once another event came between).
struct FdSeen {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t logSize = -1;
};
FdSeen gSeen[1024];

// The root that keeps no cache a descriptor's file is (-1: none), as found
// for its inode: every write of every program asks.
struct FdNoCache {
    dev_t dev = 0;
    ino_t ino = 0;
    int root = -1;
    std::string rel;
};
FdNoCache gNoCache[1024];

template <typename Fn> Fn Next(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

ssize_t RealWrite(int fd, const void *buf, size_t count)
{
    static auto real = Next<ssize_t (*)(int, const void *, size_t)>("write");
    return real(fd, buf, count);
}

__attribute__((constructor)) void Start()
{
    gRec.log = ::open(kLog, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (gRec.log < 0) {
        return;
    }
    // Kept away from the descriptors a program expects to be its own.
    const int high = fcntl(gRec.log, F_DUPFD_CLOEXEC, 900);
    if (high >= 0) {
        ::close(gRec.log);
        gRec.log = high;
    }
    gRec.roots = ReadRoots();
    for (const Root &root : gRec.roots) {
        gRec.anyNoCache = gRec.anyNoCache || root.noCache;
    }
    char comm[64] = "";
    const int fd = ::open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        const ssize_t got = ::read(fd, comm, sizeof(comm) - 1);
        comm[got > 0 ? got : 0] = '\0';
        ::close(fd);
    }
    comm[strcspn(comm, "\n")] = '\0';
    snprintf(gRec.program, sizeof(gRec.program), "%s", comm);
}

bool Active()
{
    return gRec.log >= 0 && !gRec.busy;
}

std::string FdPath(int fd)
{
    char link[64], path[4096];
    snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof(path) - 1);
    if (n <= 0) {
        return "";
    }
    path[n] = '\0';
    return path;
}

// The absolute path of a path argument relative to dirfd.
std::string AbsPath(int dirfd, const char *path)
{
    if (!path) {
        return "";
    }
    if (path[0] == '/') {
        return path;
    }
    std::string base;
    if (dirfd == AT_FDCWD) {
        char cwd[4096];
        base = getcwd(cwd, sizeof(cwd)) ? cwd : "";
    } else {
        base = FdPath(dirfd);
    }
    std::string p = base + "/" + path;
    // "./x" and "a/./b" as the kernel reads them.
    for (std::size_t at; (at = p.find("/./")) != std::string::npos;) {
        p.erase(at, 2);
    }
    if (p.size() >= 2 && p.compare(p.size() - 2, 2, "/.") == 0) {
        p.erase(p.size() - 2);
    }
    return p;
}

// Appends one event; with a manifest, its text goes to a file named by
// the event's place in the log, under the log's lock.
void Log(const std::string &kind, const std::string &fields, const std::string *manifest = nullptr)
{
    gRec.busy = true;
    flock(gRec.log, LOCK_EX);
    struct stat st;
    std::string line = kind + "\t" + std::to_string(getpid()) + "\t" + gRec.program + "\t" + fields;
    if (manifest && fstat(gRec.log, &st) == 0) {
        const std::string name = "m" + std::to_string(st.st_size);
        const std::string path = std::string(kDir) + "/" + name;
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            RealWrite(fd, manifest->data(), manifest->size());
            ::close(fd);
        }
        line += "\t" + name;
    }
    line += "\n";
    RealWrite(gRec.log, line.data(), line.size());
    flock(gRec.log, LOCK_UN);
    gRec.busy = false;
}

off_t LogSize()
{
    struct stat st;
    return fstat(gRec.log, &st) == 0 ? st.st_size : -1;
}

// A write through fd, logged when the file lies in a root.
void Wrote(int fd)
{
    if (!Active() || fd < 0) {
        return;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return;
    }
    const off_t size = LogSize();
    if (fd < static_cast<int>(std::size(gSeen))) {
        FdSeen &seen = gSeen[fd];
        if (seen.dev == st.st_dev && seen.ino == st.st_ino && seen.logSize == size) {
            return;
        }
        seen = {st.st_dev, st.st_ino, size};
    }
    const std::string path = FdPath(fd);
    const int root = RootOf(gRec.roots, path);
    if (root < 0) {
        return;
    }
    Log("W", std::to_string(root) + "\t" + RelativeIn(gRec.roots[root], path) + "\t" + std::to_string(st.st_ino));
    if (fd < static_cast<int>(std::size(gSeen))) {
        gSeen[fd].logSize = LogSize();
    }
}

// The root that keeps no cache fd's file is, with the file's path in it;
// -1 for any other file, or while no such root is recorded.
int NoCacheRoot(int fd, std::string *pRel)
{
    if (!gRec.anyNoCache || !Active() || fd < 0) {
        return -1;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return -1;
    }
    FdNoCache fresh;
    FdNoCache &seen = fd < static_cast<int>(std::size(gNoCache)) ? gNoCache[fd] : fresh;
    if (seen.dev != st.st_dev || seen.ino != st.st_ino || seen.dev == 0) {
        const std::string path = FdPath(fd);
        const int root = RootOf(gRec.roots, path);
        const bool noCache = root >= 0 && gRec.roots[root].noCache;
        seen = {st.st_dev, st.st_ino, noCache ? root : -1, noCache ? RelativeIn(gRec.roots[root], path) : ""};
    }
    *pRel = seen.rel;
    return seen.root;
}

// Where a write() through fd lands.
off_t WriteOffset(int fd)
{
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_APPEND)) {
        return fstat(fd, &st) == 0 ? st.st_size : -1;
    }
    return lseek(fd, 0, SEEK_CUR);
}

// Bytes that landed in a root that keeps no cache: where, and the bytes.
void Landed(int fd, int root, const std::string &rel, off_t at, const std::string &bytes)
{
    const int saved = errno;
    struct stat st;
    const unsigned long ino = fstat(fd, &st) == 0 ? static_cast<unsigned long>(st.st_ino) : 0;
    Log("X",
        std::to_string(root) + "\t" + rel + "\t" + std::to_string(ino) + "\t" + std::to_string(at) + "\t" +
            std::to_string(bytes.size()),
        &bytes);
    errno = saved;
}

void Named(const char *kind, const std::string &path)
{
    if (Active() && RootOf(gRec.roots, path) >= 0) {
        Log(kind, path);
    }
}

// fsync or fdatasync of fd: the manifest of the file, or of the folder and
// what it holds.
void Synced(int fd)
{
    if (!Active()) {
        return;
    }
    const std::string path = FdPath(fd);
    const int root = RootOf(gRec.roots, path);
    // A root that keeps no cache has nothing to make lasting.
    if (root < 0 || gRec.roots[root].noCache) {
        Log("F", "-\t" + path);
        return;
    }
    gRec.busy = true;
    const Root &r = gRec.roots[root];
    const std::string rel = RelativeIn(r, path);
    std::string manifest;
    ManifestOf(&manifest, r.walk, rel, false, true);
    std::string lines;
    for (std::size_t at = 0, nl; (nl = manifest.find('\n', at)) != std::string::npos; at = nl + 1) {
        lines += std::to_string(root) + "\t" + manifest.substr(at, nl + 1 - at);
    }
    gRec.busy = false;
    Log("F", std::to_string(root) + "\t" + rel, &lines);
}

// A whole file system made lasting (root -1: all of them).
void SyncedAll(const char *how, int only, const char *kind = "S")
{
    if (!Active()) {
        return;
    }
    gRec.busy = true;
    std::string lines;
    for (std::size_t i = 0; i < gRec.roots.size(); ++i) {
        if (only >= 0 && static_cast<int>(i) != only) {
            continue;
        }
        const Root &r = gRec.roots[i];
        if (!IsMounted(r) || r.noCache) {
            lines += std::to_string(i) + "\t-\n";
            continue;
        }
        std::string manifest;
        ManifestOf(&manifest, r.walk, ".", true, true);
        for (std::size_t at = 0, nl; (nl = manifest.find('\n', at)) != std::string::npos; at = nl + 1) {
            lines += std::to_string(i) + "\t" + manifest.substr(at, nl + 1 - at);
        }
    }
    gRec.busy = false;
    Log(kind, (only >= 0 ? std::to_string(only) : std::string(only == -1 ? "*" : "-")) + "\t" + how, &lines);
}

// The root a path or descriptor is in; -2 when none (a sync of a file system
// the check does not follow).
int RootOrNone(const std::string &path)
{
    const int root = RootOf(gRec.roots, path);
    return root >= 0 ? root : -2;
}

bool WritesFlags(int flags)
{
    return (flags & O_ACCMODE) != O_RDONLY || (flags & O_TRUNC);
}

bool ModeWrites(const char *mode)
{
    return mode && (strchr(mode, 'w') || strchr(mode, 'a') || strchr(mode, '+'));
}

bool Exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Around an open: a file created, then a file opened for writing.
// In a root that keeps no cache an open for writing changes nothing by
// itself: only a truncation is logged (as a write the check cannot follow).
struct OpenWatch {
    std::string path;
    bool creates = false;
    bool writes = false;
    OpenWatch(int dirfd, const char *p, bool create, bool write, bool truncate)
    {
        if (!Active() || !p) {
            return;
        }
        path = AbsPath(dirfd, p);
        const int root = RootOf(gRec.roots, path);
        if (root < 0) {
            path.clear();
            return;
        }
        creates = create && !Exists(path);
        writes = gRec.roots[root].noCache ? truncate : write;
    }
    void After(int fd)
    {
        if (path.empty() || fd < 0) {
            return;
        }
        if (creates) {
            Log("C", path);
        }
        if (writes) {
            Wrote(fd);
        }
    }
};

int OpenMode(int flags, va_list ap)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, int) : 0;
}

} // namespace

extern "C" {

#define VEXASIM_OPEN_AT(name)                                                                                          \
    int name(int dirfd, const char *path, int flags, ...)                                                              \
    {                                                                                                                  \
        va_list ap;                                                                                                    \
        va_start(ap, flags);                                                                                           \
        const int mode = OpenMode(flags, ap);                                                                          \
        va_end(ap);                                                                                                    \
        OpenWatch watch(dirfd, path, flags &O_CREAT, WritesFlags(flags), flags &O_TRUNC);                              \
        const int fd = Next<int (*)(int, const char *, int, ...)>(#name)(dirfd, path, flags, mode);                    \
        watch.After(fd);                                                                                               \
        return fd;                                                                                                     \
    }
#define VEXASIM_OPEN(name)                                                                                             \
    int name(const char *path, int flags, ...)                                                                         \
    {                                                                                                                  \
        va_list ap;                                                                                                    \
        va_start(ap, flags);                                                                                           \
        const int mode = OpenMode(flags, ap);                                                                          \
        va_end(ap);                                                                                                    \
        OpenWatch watch(AT_FDCWD, path, flags &O_CREAT, WritesFlags(flags), flags &O_TRUNC);                           \
        const int fd = Next<int (*)(const char *, int, ...)>(#name)(path, flags, mode);                                \
        watch.After(fd);                                                                                               \
        return fd;                                                                                                     \
    }
VEXASIM_OPEN(open)
VEXASIM_OPEN(open64)
VEXASIM_OPEN_AT(openat)
VEXASIM_OPEN_AT(openat64)

// The checked forms a fortified program calls (never with O_CREAT).
int __open_2(const char *path, int flags)
{
    return open(path, flags);
}
int __open64_2(const char *path, int flags)
{
    return open64(path, flags);
}
int __openat_2(int dirfd, const char *path, int flags)
{
    return openat(dirfd, path, flags);
}
int __openat64_2(int dirfd, const char *path, int flags)
{
    return openat64(dirfd, path, flags);
}

int creat(const char *path, mode_t mode)
{
    return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}
int creat64(const char *path, mode_t mode)
{
    return open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
}

#define VEXASIM_FOPEN(name)                                                                                            \
    FILE *name(const char *path, const char *mode)                                                                     \
    {                                                                                                                  \
        OpenWatch watch(AT_FDCWD, path, mode && !strchr(mode, 'r'), ModeWrites(mode), mode && strchr(mode, 'w'));      \
        FILE *file = Next<FILE *(*)(const char *, const char *)>(#name)(path, mode);                                   \
        watch.After(file ? fileno(file) : -1);                                                                         \
        return file;                                                                                                   \
    }
VEXASIM_FOPEN(fopen)
VEXASIM_FOPEN(fopen64)

// A scratch file: created, and opened for writing.
#define VEXASIM_MKSTEMP(name, ...)                                                                                     \
    {                                                                                                                  \
        const int fd = Next<decltype(&name)>(#name)(__VA_ARGS__);                                                      \
        if (fd >= 0 && Active()) {                                                                                     \
            Named("C", AbsPath(AT_FDCWD, templ));                                                                      \
            Wrote(fd);                                                                                                 \
        }                                                                                                              \
        return fd;                                                                                                     \
    }
int mkstemp(char *templ) VEXASIM_MKSTEMP(mkstemp, templ) int mkstemp64(char *templ)
    VEXASIM_MKSTEMP(mkstemp64, templ) int mkostemp(char *templ, int flags)
        VEXASIM_MKSTEMP(mkostemp, templ, flags) int mkostemp64(char *templ, int flags)
            VEXASIM_MKSTEMP(mkostemp64, templ, flags) int mkstemps(char *templ, int suffixlen)
                VEXASIM_MKSTEMP(mkstemps, templ, suffixlen) int mkostemps(char *templ, int suffixlen, int flags)
                    VEXASIM_MKSTEMP(mkostemps, templ, suffixlen, flags)

                        ssize_t write(int fd, const void *buf, size_t count)
{
    std::string rel;
    const int root = NoCacheRoot(fd, &rel);
    if (root < 0) {
        Wrote(fd);
        return RealWrite(fd, buf, count);
    }
    const off_t at = WriteOffset(fd);
    const ssize_t n = RealWrite(fd, buf, count);
    if (n > 0) {
        Landed(fd, root, rel, at, std::string(static_cast<const char *>(buf), static_cast<size_t>(n)));
    }
    return n;
}
ssize_t pwrite(int fd, const void *buf, size_t count, off_t offset)
{
    std::string rel;
    const int root = NoCacheRoot(fd, &rel);
    if (root < 0) {
        Wrote(fd);
    }
    const ssize_t n = Next<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite")(fd, buf, count, offset);
    if (root >= 0 && n > 0) {
        Landed(fd, root, rel, offset, std::string(static_cast<const char *>(buf), static_cast<size_t>(n)));
    }
    return n;
}
ssize_t pwrite64(int fd, const void *buf, size_t count, off64_t offset)
{
    std::string rel;
    const int root = NoCacheRoot(fd, &rel);
    if (root < 0) {
        Wrote(fd);
    }
    const ssize_t n = Next<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64")(fd, buf, count, offset);
    if (root >= 0 && n > 0) {
        Landed(fd, root, rel, static_cast<off_t>(offset),
               std::string(static_cast<const char *>(buf), static_cast<size_t>(n)));
    }
    return n;
}
ssize_t writev(int fd, const struct iovec *iov, int n)
{
    std::string rel;
    const int root = NoCacheRoot(fd, &rel);
    if (root < 0) {
        Wrote(fd);
        return Next<ssize_t (*)(int, const struct iovec *, int)>("writev")(fd, iov, n);
    }
    const off_t at = WriteOffset(fd);
    const ssize_t done = Next<ssize_t (*)(int, const struct iovec *, int)>("writev")(fd, iov, n);
    if (done > 0) {
        std::string bytes;
        for (int i = 0; i < n && bytes.size() < static_cast<size_t>(done); ++i) {
            const size_t take = std::min(iov[i].iov_len, static_cast<size_t>(done) - bytes.size());
            bytes.append(static_cast<const char *>(iov[i].iov_base), take);
        }
        Landed(fd, root, rel, at, bytes);
    }
    return done;
}
ssize_t copy_file_range(int in, off64_t *inOff, int out, off64_t *outOff, size_t len, unsigned int flags)
{
    Wrote(out);
    return Next<ssize_t (*)(int, off64_t *, int, off64_t *, size_t, unsigned int)>("copy_file_range")(
        in, inOff, out, outOff, len, flags);
}
ssize_t sendfile(int out, int in, off_t *offset, size_t count)
{
    Wrote(out);
    return Next<ssize_t (*)(int, int, off_t *, size_t)>("sendfile")(out, in, offset, count);
}
ssize_t sendfile64(int out, int in, off64_t *offset, size_t count)
{
    Wrote(out);
    return Next<ssize_t (*)(int, int, off64_t *, size_t)>("sendfile64")(out, in, offset, count);
}
int ftruncate(int fd, off_t length)
{
    Wrote(fd);
    return Next<int (*)(int, off_t)>("ftruncate")(fd, length);
}
int ftruncate64(int fd, off64_t length)
{
    Wrote(fd);
    return Next<int (*)(int, off64_t)>("ftruncate64")(fd, length);
}
int fallocate(int fd, int mode, off_t offset, off_t len)
{
    Wrote(fd);
    return Next<int (*)(int, int, off_t, off_t)>("fallocate")(fd, mode, offset, len);
}

int fsync(int fd)
{
    const int rc = Next<int (*)(int)>("fsync")(fd);
    if (rc == 0) {
        Synced(fd);
    }
    return rc;
}
int fdatasync(int fd)
{
    const int rc = Next<int (*)(int)>("fdatasync")(fd);
    if (rc == 0) {
        Synced(fd);
    }
    return rc;
}
int syncfs(int fd)
{
    const int rc = Next<int (*)(int)>("syncfs")(fd);
    if (rc == 0 && Active()) {
        SyncedAll("syncfs", RootOrNone(FdPath(fd)));
    }
    return rc;
}
void sync(void)
{
    Next<void (*)(void)>("sync")();
    SyncedAll("sync", -1);
}

// An unmount writes everything of the file system back first: the manifest
// is taken while it is still there.
int umount2(const char *target, int flags)
{
    if (Active() && target) {
        const int root = RootOf(gRec.roots, AbsPath(AT_FDCWD, target));
        if (root >= 0 && gRec.roots[root].path == AbsPath(AT_FDCWD, target) && IsMounted(gRec.roots[root])) {
            SyncedAll("umount", root);
        }
    }
    return Next<int (*)(const char *, int)>("umount2")(target, flags);
}
int umount(const char *target)
{
    return umount2(target, 0);
}

// What a root holds when it is mounted is on its disk: the manifest of it,
// not counted as a sync ("M").
int mount(const char *source, const char *target, const char *type, unsigned long flags, const void *data)
{
    const int rc = Next<int (*)(const char *, const char *, const char *, unsigned long, const void *)>("mount")(
        source, target, type, flags, data);
    if (rc == 0 && Active() && target) {
        const int root = RootOf(gRec.roots, AbsPath(AT_FDCWD, target));
        if (root >= 0 && gRec.roots[root].path == AbsPath(AT_FDCWD, target)) {
            SyncedAll("mount", root, "M");
        }
    }
    return rc;
}

int renameat2(int olddir, const char *from, int newdir, const char *to, unsigned int flags)
{
    const int rc =
        Next<int (*)(int, const char *, int, const char *, unsigned int)>("renameat2")(olddir, from, newdir, to, flags);
    if (rc == 0 && Active()) {
        const std::string a = AbsPath(olddir, from), b = AbsPath(newdir, to);
        if (RootOf(gRec.roots, a) >= 0 || RootOf(gRec.roots, b) >= 0) {
            Log("R", a + "\t" + b);
        }
    }
    return rc;
}
int renameat(int olddir, const char *from, int newdir, const char *to)
{
    return renameat2(olddir, from, newdir, to, 0);
}
int rename(const char *from, const char *to)
{
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, 0);
}

int mkdirat(int dirfd, const char *path, mode_t mode)
{
    const int rc = Next<int (*)(int, const char *, mode_t)>("mkdirat")(dirfd, path, mode);
    if (rc == 0) {
        Named("C", AbsPath(dirfd, path));
    }
    return rc;
}
int mkdir(const char *path, mode_t mode)
{
    return mkdirat(AT_FDCWD, path, mode);
}
int linkat(int olddir, const char *from, int newdir, const char *to, int flags)
{
    const int rc = Next<int (*)(int, const char *, int, const char *, int)>("linkat")(olddir, from, newdir, to, flags);
    if (rc == 0) {
        Named("C", AbsPath(newdir, to));
    }
    return rc;
}
int link(const char *from, const char *to)
{
    return linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}
int symlinkat(const char *target, int dirfd, const char *path)
{
    const int rc = Next<int (*)(const char *, int, const char *)>("symlinkat")(target, dirfd, path);
    if (rc == 0) {
        Named("C", AbsPath(dirfd, path));
    }
    return rc;
}
int symlink(const char *target, const char *path)
{
    return symlinkat(target, AT_FDCWD, path);
}

int unlinkat(int dirfd, const char *path, int flags)
{
    const int rc = Next<int (*)(int, const char *, int)>("unlinkat")(dirfd, path, flags);
    if (rc == 0) {
        Named("U", AbsPath(dirfd, path));
    }
    return rc;
}
int unlink(const char *path)
{
    return unlinkat(AT_FDCWD, path, 0);
}
int rmdir(const char *path)
{
    return unlinkat(AT_FDCWD, path, AT_REMOVEDIR);
}
int remove(const char *path)
{
    const int rc = Next<int (*)(const char *)>("remove")(path);
    if (rc == 0) {
        Named("U", AbsPath(AT_FDCWD, path));
    }
    return rc;
}

} // extern "C"
