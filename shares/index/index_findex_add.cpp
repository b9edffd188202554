// Queuing a file operation for the file-index daemon: one line appended to
// the queue of the share that holds the path.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "index_int.h"
#include "vlibc/owner.h"
#include "vlibc/pause.h"

namespace {

using OwnedShare = vlibc::Owned<VEXA_SHARE, VEXAShareFree>;
using OwnedPath = vlibc::UniqueMalloc<char>;

// The queue is appended to by every component that changes files of the
// share; the mode given at creation is narrowed by the creator's mask, as
// for any data file, and no one runs it.
constexpr mode_t kQueueMode = 0666;
// Failed attempts to open or create the queue before the operation is
// given up; a queue that vanishes again each time it was found made counts
// too, so that the attempts always end.
constexpr int kOpenAttemptsMax = 16;
constexpr int kLineMax = 8192;

// One path of the operation with the share that holds it.
struct Located {
    OwnedPath path;
    OwnedShare share;
    bool recycle = false;
};

bool Locate(const char *szPath, Located &out)
{
    out.path.reset(FindexRealPathGet(szPath));
    if (!out.path || !FindexIsIndexablePath(out.path.get())) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return false;
    }
    VEXA_SHARE *raw = nullptr;
    const int rc = VEXAShareGetByAttrStr(out.path.get(), VEXA_SHARE_ATTR_PATH, &raw);
    out.share.reset(raw);
    if (rc != 0 || !out.share) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return false;
    }
    out.recycle = FindexIsRecyclePath(out.share->szPath, out.path.get()) == 1;
    return true;
}

// The path relative to its share's folder.
const char *PathText(const Located &at)
{
    const char *rest = at.path.get() + std::strlen(at.share->szPath);
    return *rest == '/' ? rest + 1 : rest;
}

// A line break in a path would split its line into two operations the
// daemon would carry out; such a path is never queued.
bool HasLineBreak(const char *szPath)
{
    return szPath && std::strchr(szPath, '\n') != nullptr;
}

// The queue opened for appending, created when missing; an invalid owner
// when it cannot be had. A link at the queue's name is never followed: the
// store is writable by every user.
vlibc::UniqueFd OpenQueue(const std::string &queue, const std::string &companion, int op)
{
    for (int failures = 0; failures < kOpenAttemptsMax;) {
        if (op == VEXA_FINDEX_OP_REBUILD && shares::internal::FindexQueueHasRebuild(queue, companion)) {
            return vlibc::UniqueFd();
        }
        vlibc::UniqueFd fd(open(queue.c_str(), O_WRONLY | O_APPEND | O_SYNC | O_NOFOLLOW | O_CLOEXEC));
        if (fd) {
            return fd;
        }
        if (errno == EACCES) {
            ++failures;
            vlibc::Pause(std::chrono::seconds(1));
            continue;
        }
        if (errno != ENOENT) {
            return vlibc::UniqueFd();
        }
        // Appending even when made here: another process may have opened
        // the new queue and written to it before this line goes in.
        fd.reset(open(queue.c_str(), O_RDWR | O_CREAT | O_EXCL | O_TRUNC | O_APPEND | O_SYNC | O_NOFOLLOW | O_CLOEXEC,
                      kQueueMode));
        if (fd) {
            return fd;
        }
        ++failures;
        if (errno == EEXIST) {
            continue;
        }
        VLIBC_LOG("Failed to open %s (%s).", queue.c_str(), std::strerror(errno));
        vlibc::Pause(std::chrono::seconds(1));
    }
    return vlibc::UniqueFd();
}

} // namespace

void VEXAIndexFindexAdd(const char *szPath, const char *szNewPath, int op)
{
    if (!shares::internal::FindexIsSupported()) {
        VLIBC_ERR(VEXA_ERR_FINDEX_NOT_SUPPORTED);
        return;
    }
    if (!szPath || (op == VEXA_FINDEX_OP_RENAME && !szNewPath) || HasLineBreak(szPath) ||
        (op == VEXA_FINDEX_OP_RENAME && HasLineBreak(szNewPath))) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return;
    }
    Located from;
    if (!Locate(szPath, from)) {
        return;
    }
    if (!(from.share->status & VEXA_SHARE_STATUS_FILEINDEX)) {
        VLIBC_ERR(VEXA_ERR_FINDEX_OFF);
        return;
    }
    Located to;
    const Located *target = &from;
    int line = op;
    if (op == VEXA_FINDEX_OP_RENAME) {
        if (!Locate(szNewPath, to)) {
            return;
        }
        if (from.recycle && to.recycle) {
            VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
            return;
        }
        if (!from.recycle && to.recycle) {
            line = VEXA_FINDEX_OP_RECYCLE;
        } else if (from.recycle) {
            line = VEXA_FINDEX_OP_RESTORE;
            target = &to;
        }
    } else if (from.recycle) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return;
    }

    char queue[shares::internal::kFindexPathMax];
    if (!shares::internal::FindexStorePath(target->share->szPath, shares::internal::kFindexQueueStream, queue,
                                           sizeof(queue)) ||
        !*queue) {
        return;
    }
    const std::string companion = std::string(queue) + shares::internal::kFindexCompanionSuffix;
    const vlibc::UniqueFd fd = OpenQueue(queue, companion, op);
    if (!fd) {
        return;
    }
    if (flock(fd.get(), LOCK_EX) != 0) {
        VLIBC_LOG("Failed to lock file. (%s)", std::strerror(errno));
        return;
    }
    char text[kLineMax];
    int len = 0;
    switch (line) {
    case VEXA_FINDEX_OP_ADD:
        len = std::snprintf(text, sizeof(text), "a:%s\n", PathText(from));
        break;
    case VEXA_FINDEX_OP_DELETE:
        len = std::snprintf(text, sizeof(text), "d:%s\n", PathText(from));
        break;
    case VEXA_FINDEX_OP_RECYCLE:
        len = std::snprintf(text, sizeof(text), "A:%s\n", PathText(from));
        break;
    case VEXA_FINDEX_OP_RENAME:
        len = std::snprintf(text, sizeof(text), "N:%s:%s\n", PathText(from), PathText(to));
        break;
    case VEXA_FINDEX_OP_UPDATE:
        len = std::snprintf(text, sizeof(text), "U:%s\n", PathText(from));
        break;
    case VEXA_FINDEX_OP_RESTORE:
        len = std::snprintf(text, sizeof(text), "D:%s\n", PathText(to));
        break;
    case VEXA_FINDEX_OP_REBUILD:
        len = std::snprintf(text, sizeof(text), "R:\n");
        break;
    default:
        break;
    }
    // The absolute paths are cut to 4094 bytes, so a line always fits.
    if (len > 0) {
        const std::size_t n =
            static_cast<std::size_t>(len) < sizeof(text) ? static_cast<std::size_t>(len) : sizeof(text) - 1;
        if (write(fd.get(), text, n) != static_cast<ssize_t>(n)) {
            VLIBC_LOG("Failed to write data. (%s)", std::strerror(errno));
        }
    }
    if (flock(fd.get(), LOCK_UN) != 0) {
        VLIBC_LOG("Failed to unlock file. (%s)", std::strerror(errno));
    }
}
