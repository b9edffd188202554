// Writing one named stream of a file: the resource fork as the file's own
// fork, every other stream as an extended attribute (include/platform/vfs.h
// says where each is kept on Linux).
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ea_int.h"
#include "platform/vfs.h"
#include "vlibc/owner.h"

namespace {

constexpr char kResourceFork[] = "com.apple.ResourceFork";
// The fork path with its NUL.
constexpr std::size_t kForkPathMax = 4095;

// Puts back what the fork writer changed to reach a fork of a file without
// its owner's execute bit: the file's mode and the effective user.
class ExecBitGuard {
public:
    ExecBitGuard(const char *szPath, mode_t mode) : path_(szPath), mode_(mode) {}
    ~ExecBitGuard()
    {
        if (!active_) {
            return;
        }
        if (chmod(path_, mode_ & 07777) != 0) {
            VLIBC_LOG("Fail to chmod. %m");
        }
        if (switched_ && seteuid(euid_) != 0) {
            VLIBC_LOG("Fail to seteuid() back. %m");
        }
    }
    ExecBitGuard(const ExecBitGuard &) = delete;
    ExecBitGuard &operator=(const ExecBitGuard &) = delete;

    void Add()
    {
        active_ = true;
        euid_ = geteuid();
        if (euid_ != 0) {
            if (seteuid(0) != 0) {
                VLIBC_LOG("Fail to seteuid(0). %m");
            } else {
                switched_ = true;
            }
        }
        if (chmod(path_, (mode_ & 07777) | S_IXUSR) != 0) {
            VLIBC_LOG("Fail to chmod. %m");
        }
    }

private:
    const char *path_;
    mode_t mode_;
    bool active_ = false;
    bool switched_ = false;
    uid_t euid_ = 0;
};

} // namespace

int EaResourceForkWrite(const char *szPath, const void *pValue, int cbValue, int flags)
{
    struct stat st;
    if (stat(szPath, &st) != 0) {
        VLIBC_LOG("Fail to stat(%s). %m", szPath);
        return -1;
    }
    if (S_ISDIR(st.st_mode)) {
        VLIBC_ERR(VLIBC_ERR_NOT_REGULAR);
        return -1;
    }
    ExecBitGuard guard(szPath, st.st_mode);
    if (!(st.st_mode & S_IXUSR)) {
        guard.Add();
    }
    char fork[kForkPathMax];
    if (PlatformResourceForkPath(szPath, fork, sizeof(fork)) != 0) {
        VLIBC_LOG("Fail to stat(%s/rsrc). %m", szPath);
        return -1;
    }
    struct stat forkSt;
    if (stat(fork, &forkSt) != 0) {
        VLIBC_LOG("Fail to stat(%s). %m", fork);
        return -1;
    }
    if (forkSt.st_size == 0 && flags == XATTR_REPLACE) {
        errno = ENODATA;
        return -1;
    }
    if (forkSt.st_size != 0 && flags == XATTR_CREATE) {
        errno = EEXIST;
        return -1;
    }
    const vlibc::UniqueFile out(fopen(fork, "w+b"));
    if (!out) {
        VLIBC_LOG("Fail to open(%s). %m", fork);
        return -1;
    }
    const std::size_t size = static_cast<std::size_t>(cbValue);
    // The fork is whole only once the stream's buffer reached the file.
    if ((size != 0 && fwrite(pValue, 1, size, out.get()) != size) || fflush(out.get()) != 0) {
        VLIBC_LOG("Fail to write(%s). %m", fork);
        return -1;
    }
    sync();
    return 0;
}

int VEXAEAXattrSet(const char *szPath, const char *szName, const void *szValue, int cbValue, int flags)
{
    VLIBC_CHECK_ARG(((void *)0) != szPath, -1);
    VLIBC_CHECK_ARG(((void *)0) != szName, -1);
    VLIBC_CHECK_ARG(((void *)0) != szValue, -1);
    VLIBC_CHECK_ARG(0 <= cbValue, -1);
    if (std::strcmp(szName, kResourceFork) == 0) {
        return EaResourceForkWrite(szPath, szValue, cbValue, flags);
    }
    return PlatformStreamXattrSet(szPath, szName, szValue, static_cast<std::size_t>(cbValue), flags);
}
