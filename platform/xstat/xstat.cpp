// The extended stat. The appliance's kernel answers it itself; elsewhere it
// is built from statx (whose birth time is the creation time) and the
// caseless lookup walks the path one component at a time.
#include "platform/xstat.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "vlibc/owner.h"

#if defined(VEXA_APPLIANCE_KERNEL)
#include <sys/syscall.h>
#endif

namespace {

#if defined(VEXA_APPLIANCE_KERNEL)

// Only the appliance's kernel has these calls; elsewhere the numbers belong
// to other calls or to none, so they are never built in there.
int KernelXstat(int kind, const char *path, int fd, unsigned int flags, VEXASTAT *st)
{
    constexpr long kPathCall = 419, kFdCall = 420, kLinkCall = 421;
    // syscall() reports a kernel error as -1 with errno set, so every kind fails the same way as
    // the unknown kind below.
    switch (kind) {
    case PLATFORM_XSTAT_PATH:
        return static_cast<int>(syscall(kPathCall, path, st, flags));
    case PLATFORM_XSTAT_FD:
        return static_cast<int>(syscall(kFdCall, fd, st, flags));
    case PLATFORM_XSTAT_LINK:
        return static_cast<int>(syscall(kLinkCall, path, st, flags));
    default:
        errno = EINVAL;
        return -1;
    }
}

#else

// The entry of `dir` named `name`, or else the first one that differs from it
// only in the case of ASCII letters.
bool FindCaseless(const std::string &dir, const std::string &name, std::string &found)
{
    // An empty dir is the start of a relative path, so the current directory is searched. A
    // directory that cannot be opened counts as one without a match, and the caller then reports
    // ENOENT in place of opendir's errno.
    const vlibc::UniqueDir d(opendir(dir.empty() ? "." : dir.c_str()));
    if (!d) {
        return false;
    }
    while (struct dirent *e = readdir(d.get())) {
        // The caller has already tried the exact spelling. If "README" and "Readme" both exist and
        // "readme" is asked for, the one readdir returns first wins.
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            return true;
        }
    }
    return false;
}

// Rebuilds the path with each component spelled as it is on disk.
int ResolveCaseless(const char *path, std::string &resolved)
{
    std::string_view rest(path);
    resolved.clear();
    if (!rest.empty() && rest.front() == '/') {
        resolved = "/";
    }
    // "/Home//bob/" with "home" on disk goes "/", then "/home", then "/home/bob": the empty pieces
    // from leading, doubled and trailing slashes are skipped.
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string comp(rest.substr(0, slash));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (comp.empty()) {
            continue;
        }
        std::string dir = resolved;
        std::string candidate = dir;
        if (!candidate.empty() && candidate.back() != '/') {
            candidate += '/';
        }
        struct stat st;
        // An exact match wins without reading the directory. lstat lets a dangling symlink count
        // as present, and "." and ".." are kept as written.
        if (comp != "." && comp != ".." && lstat((candidate + comp).c_str(), &st) != 0) {
            // Only a missing name is worth a scan; other errors, such as EACCES or ENOTDIR, go
            // back to the caller with lstat's errno.
            if (errno != ENOENT) {
                return -1;
            }
            std::string found;
            if (!FindCaseless(dir, comp, found)) {
                errno = ENOENT;
                return -1;
            }
            comp = found;
        }
        resolved = candidate + comp;
    }
    // Only an empty path gets here with nothing resolved, so a caseless lookup of "" means the
    // current directory.
    if (resolved.empty()) {
        resolved = ".";
    }
    return 0;
}

struct timespec ToTimespec(const struct statx_timestamp &t)
{
    struct timespec ts {};
    ts.tv_sec = t.tv_sec;
    ts.tv_nsec = t.tv_nsec;
    return ts;
}

int HostXstat(int kind, const char *path, int fd, unsigned int flags, VEXASTAT *st)
{
    if (!st || (kind != PLATFORM_XSTAT_FD && !path)) {
        errno = EFAULT;
        return -1;
    }
    std::string resolved;
    // A descriptor has no name to look up, so the caseless flag is refused for it.
    if (flags & VEXAST_IS_CASELESS) {
        if (kind == PLATFORM_XSTAT_FD) {
            errno = EINVAL;
            return -1;
        }
        if (ResolveCaseless(path, resolved) != 0) {
            return -1;
        }
        // path now points into resolved, which is declared outside this block so that it outlives
        // the statx call.
        path = resolved.c_str();
    }
    int dirfd = AT_FDCWD;
    int atFlags = AT_STATX_SYNC_AS_STAT;
    switch (kind) {
    case PLATFORM_XSTAT_PATH:
        break;
    case PLATFORM_XSTAT_FD:
        dirfd = fd;
        path = "";
        // With an empty path, this flag makes statx report on the descriptor itself.
        atFlags |= AT_EMPTY_PATH;
        break;
    case PLATFORM_XSTAT_LINK:
        atFlags |= AT_SYMLINK_NOFOLLOW;
        break;
    default:
        errno = EINVAL;
        return -1;
    }
    struct statx sx;
    if (statx(dirfd, path, atFlags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
        return -1;
    }
    // Cleared only after statx succeeds, so a failed call leaves the caller's record untouched.
    // Groups not asked for in flags stay zero.
    memset(st, 0, sizeof *st);
    if (flags & VEXAST_BASIC_STATS) {
        st->st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
        st->st.st_ino = sx.stx_ino;
        st->st.st_mode = sx.stx_mode;
        st->st.st_nlink = sx.stx_nlink;
        st->st.st_uid = sx.stx_uid;
        st->st.st_gid = sx.stx_gid;
        st->st.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
        st->st.st_size = static_cast<off_t>(sx.stx_size);
        st->st.st_blksize = sx.stx_blksize;
        st->st.st_blocks = static_cast<blkcnt_t>(sx.stx_blocks);
        st->st.st_atim = ToTimespec(sx.stx_atime);
        st->st.st_mtim = ToTimespec(sx.stx_mtime);
        st->st.st_ctim = ToTimespec(sx.stx_ctime);
    }
    // Some filesystems record no birth time. The mask tells, and st_crtime then stays zero while
    // the call still succeeds.
    if ((flags & VEXAST_CRTIME) && (sx.stx_mask & STATX_BTIME)) {
        st->st_crtime = ToTimespec(sx.stx_btime);
    }
    return 0;
}

#endif

PlatformXstatFn BuiltIn()
{
#if defined(VEXA_APPLIANCE_KERNEL)
    return KernelXstat;
#else
    return HostXstat;
#endif
}

// Null means the built-in call is in use.
PlatformXstatFn g_hook = nullptr;

} // namespace

extern "C" int PlatformXstat(int kind, const char *szPath, int fd, unsigned int flags, VEXASTAT *pSt)
{
    return (g_hook ? g_hook : BuiltIn())(kind, szPath, fd, flags, pSt);
}

extern "C" PlatformXstatFn PlatformXstatHookSet(PlatformXstatFn hook)
{
    // The result is never null, so a new hook can pass calls on to the previous one. Setting null
    // brings back the built-in.
    PlatformXstatFn previous = g_hook ? g_hook : BuiltIn();
    g_hook = hook;
    return previous;
}
