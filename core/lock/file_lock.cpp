// Takes named locks by bit mask, re-entrant within the process.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>

#include "lock_int.h"
#include "vlibc/lock.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/pause.h"

using core::internal::gLockTable;

namespace {

enum class Attempt { Held, Busy, Refused };

constexpr std::chrono::milliseconds kRetryPause{50};
constexpr std::int64_t kAttemptsPerSecond = 20;

FILE *OpenLockFile(const char *path)
{
    // Close-on-exec: a child started while we hold the lock must not keep
    // it after we release it.
    vlibc::UniqueFd fd(open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return nullptr;
    }
    FILE *fp = fdopen(fd.get(), "re");
    if (fp) {
        // The row's stream owns the descriptor from now on.
        fd.release();
    }
    return fp;
}

// One pass over the table. Whatever this pass took is given back unless it
// took everything, so that a failed call holds only what it held before.
Attempt TryOnce(unsigned int mask, int op)
{
    unsigned int touched = 0;
    for (VLIBC_LOCK_ENTRY *row = gLockTable; row->bit != 0; ++row) {
        if (!(mask & row->bit)) {
            continue;
        }
        if (row->stream) {
            ++row->refcount;
            touched |= row->bit;
            // flock would convert our shared hold to an exclusive one and
            // back on release, behind the back of the outer holder.
            if ((row->heldOp & LOCK_SH) && (op & LOCK_EX)) {
                VLIBCFileUnlock(touched);
                return Attempt::Refused;
            }
            continue;
        }
        FILE *fp = OpenLockFile(row->path);
        if (!fp) {
            continue;
        }
        row->stream = fp;
        row->refcount = 1;
        touched |= row->bit;
        // Never a blocking flock, whatever the caller passed: the retry loop
        // does the waiting, so the time-out always holds.
        if (flock(fileno(fp), op | LOCK_NB) != 0) {
            VLIBCFileUnlock(touched);
            return Attempt::Busy;
        }
        row->heldOp = op;
    }
    for (const VLIBC_LOCK_ENTRY *row = gLockTable; row->bit != 0; ++row) {
        if ((mask & row->bit) && !row->stream) {
            VLIBCFileUnlock(touched);
            return Attempt::Busy;
        }
    }
    return Attempt::Held;
}

} // namespace

int VLIBCFileLock(unsigned int mask, int timeout)
{
    if (VLIBCFileLockCheckDir() < 0) {
        return -1;
    }
    const int op = static_cast<int>(mask & VLIBC_LOCK_OP_MASK);
    const bool forever = timeout == -1;
    // 64 bits: a time-out near INT_MAX would overflow the attempt count.
    const std::int64_t attempts = timeout < 0 ? 0 : static_cast<std::int64_t>(timeout) * kAttemptsPerSecond + 1;
    for (std::int64_t n = 0; forever || n < attempts; ++n) {
        if (n > 0) {
            vlibc::Pause(kRetryPause);
        }
        switch (TryOnce(mask, op)) {
        case Attempt::Held:
            return 0;
        case Attempt::Refused:
            VLIBC_ERR(VLIBC_ERR_LOCK);
            return -1;
        case Attempt::Busy:
            break;
        }
    }
    VLIBC_ERR(VLIBC_ERR_LOCK);
    return -1;
}
