// What makes a file others read lasting across a power cut (vlibc/rewrite.h).
// The page cache is lost with the power: data not yet synced is gone, and a
// rename, a new file or a removal lasts only once the folder that holds it is
// synced. So a file is relied on only after its data, then its name, are on
// the disk, in that order.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "file_int.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

namespace vlibc {

namespace {

// The folder part of a path: "." for a bare name, "/" for one in the root.
std::string FolderOf(const char *path)
{
    const std::string text(path);
    const size_t slash = text.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : text.substr(0, slash);
}

// Opens a folder or file only to sync it: no link followed past it, nothing
// read, so a FIFO or a device never blocks the open.
int OpenToSync(const std::string &path, int flags)
{
    int fd;
    do {
        fd = open(path.c_str(), flags | O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int SyncDescriptor(int fd)
{
    while (fsync(fd) != 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return 0;
}

} // namespace

int SyncFolderOf(const char *path)
{
    if (path == nullptr || *path == '\0') {
        errno = EINVAL;
        return -1;
    }
    UniqueFd folder(OpenToSync(FolderOf(path), O_DIRECTORY));
    if (!folder) {
        return -1;
    }
    return SyncDescriptor(folder.get());
}

int LastingNewFile(int fd, const char *path)
{
    if (fd < 0 || path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (SyncDescriptor(fd) != 0) {
        return -1;
    }
    return SyncFolderOf(path);
}

int LastingRename(int fd, const char *from, const char *to)
{
    if (from == nullptr || to == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // The data first: a rename that lasts before its data would put a short
    // or empty file in place of a whole one.
    if (fd >= 0 && SyncDescriptor(fd) != 0) {
        return -1;
    }
    if (rename(from, to) != 0 || SyncFolderOf(to) != 0) {
        return -1;
    }
    // A move between folders also changed the folder it left.
    if (FolderOf(from) != FolderOf(to)) {
        return SyncFolderOf(from);
    }
    return 0;
}

int SyncFileSystemOf(const char *path)
{
    if (path == nullptr || *path == '\0') {
        errno = EINVAL;
        return -1;
    }
    // The path itself when it is a folder, else the folder that holds it (a
    // file being replaced may not be there).
    UniqueFd fd(OpenToSync(path, O_DIRECTORY));
    if (!fd) {
        fd.reset(OpenToSync(FolderOf(path), O_DIRECTORY));
    }
    if (!fd) {
        return -1;
    }
    while (syncfs(fd.get()) != 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return 0;
}

} // namespace vlibc
