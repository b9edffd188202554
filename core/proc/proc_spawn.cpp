// Starting a program whose child has nothing of ours to run before the
// exec: posix_spawn shares our memory with the child until the exec, where
// a fork copies the whole mapping of this process (the updater's is large)
// only for the exec to throw the copy away.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "proc_int.h"
#include "vlibc/owner.h"
#include "vlibc/proc.h"

extern char **environ;

namespace core::internal {

namespace {

// A spawn object (the file actions, the attributes) owned for one start.
template <typename T, int (*Init)(T *), int (*Destroy)(T *)> class SpawnObject {
public:
    SpawnObject() { ok_ = Init(&object_) == 0; }
    ~SpawnObject()
    {
        if (ok_) {
            Destroy(&object_);
        }
    }
    SpawnObject(const SpawnObject &) = delete;
    SpawnObject &operator=(const SpawnObject &) = delete;
    bool ok() const { return ok_; }
    T *get() { return &object_; }

private:
    T object_;
    bool ok_ = false;
};

using SpawnActions =
    SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;
using SpawnAttr = SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// A descriptor to be moved onto a standard stream must not be one of the
// three itself: a caller that had closed its standard input gets its pipes
// there, and "/dev/null" put onto the streams first would replace them.
int AboveStreams(int fd, vlibc::UniqueFd *pCopy)
{
    if (fd < 0 || fd > STDERR_FILENO) {
        return fd;
    }
    pCopy->reset(fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
    return pCopy->get();
}

// Whether the error of a failed spawn says that no child could be made, as
// a failed fork does; any other is the exec's (or a set-up step's) in the
// child, which the spawn has reaped already.
bool NoChildMade(int err)
{
    return err == EAGAIN || err == ENOMEM || err == ENOSYS;
}

} // namespace

pid_t SpawnProgram(const char *szProg, char *const argv[], char *const envp[], int flags, const SpawnStreams &streams,
                   bool ownGroup)
{
    // Output buffered before the start comes before the program's.
    std::fflush(nullptr);
    // A program that is not there cannot start: what the child would end
    // with, without making one. The child's own set-up leaves nothing
    // behind that would tell (it opens only "/dev/null"). A relative path
    // is the child's to resolve, from the folder it may change to.
    if (szProg && szProg[0] == '/' && access(szProg, F_OK) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        return 0;
    }

    vlibc::UniqueFd inCopy, outCopy, errCopy;
    const int in = AboveStreams(streams.in, &inCopy);
    const int out = AboveStreams(streams.out, &outCopy);
    const int err = AboveStreams(streams.err, &errCopy);
    if ((streams.in >= 0 && in < 0) || (streams.out >= 0 && out < 0) || (streams.err >= 0 && err < 0)) {
        return -1;
    }

    SpawnActions actions;
    SpawnAttr attr;
    if (!actions.ok() || !attr.ok()) {
        errno = ENOMEM;
        return -1;
    }
    int rc = 0;
    // The steps of the fork flags, in their order. The named lock files are
    // opened close-on-exec: the program holds none of them whatever the
    // flags say.
    if (flags & VLIBC_FORK_NULL_STDIO) {
        // Opened without close-on-exec, so that the program finds all three
        // streams there even when the caller had closed some of them.
        rc = rc ? rc : posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDWR, 0);
        rc = rc ? rc : posix_spawn_file_actions_adddup2(actions.get(), STDIN_FILENO, STDOUT_FILENO);
        rc = rc ? rc : posix_spawn_file_actions_adddup2(actions.get(), STDIN_FILENO, STDERR_FILENO);
    }
    for (const auto &[fd, stream] : {std::pair{in, STDIN_FILENO}, {out, STDOUT_FILENO}, {err, STDERR_FILENO}}) {
        if (fd >= 0) {
            rc = rc ? rc : posix_spawn_file_actions_adddup2(actions.get(), fd, stream);
        }
    }
    // After the streams are in place, so that the descriptors moved onto
    // them are still there to move.
    if (flags & VLIBC_FORK_CLOSE_FDS) {
        rc = rc ? rc : posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
    }
    if (flags & VLIBC_FORK_CHDIR_ROOT) {
        rc = rc ? rc : posix_spawn_file_actions_addchdir_np(actions.get(), "/");
    }
    // The signal mask is inherited and caught signals go back to their
    // default at the exec, ignored ones stay ignored: as after a fork and
    // an exec.
    // A session leader leads its group already (and may not join another).
    if (flags & VLIBC_FORK_SETSID) {
        rc = rc ? rc : posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSID);
    } else if (ownGroup) {
        rc = rc ? rc : posix_spawnattr_setpgroup(attr.get(), 0);
        rc = rc ? rc : posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETPGROUP);
    }
    if (rc != 0) {
        errno = rc;
        return -1;
    }

    std::string pathVar;
    std::vector<char *> pathOnly;
    if (!envp && (flags & VLIBC_FORK_PATH_ONLY)) {
        if (const char *path = std::getenv("PATH")) {
            pathVar = std::string("PATH=") + path;
            pathOnly.push_back(pathVar.data());
        }
        pathOnly.push_back(nullptr);
        envp = pathOnly.data();
    }

    pid_t pid = -1;
    rc = posix_spawn(&pid, szProg, actions.get(), attr.get(), argv, envp ? envp : environ);
    if (rc == 0) {
        return pid;
    }
    errno = rc;
    return NoChildMade(rc) ? -1 : 0;
}

} // namespace core::internal
