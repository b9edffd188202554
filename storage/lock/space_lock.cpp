// Taking a space lock.
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "vexa/lock.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/pause.h"

namespace {

constexpr const char *kLockDirs[] = {"/tmp/space", "/tmp/space/lock"};

// How long a set that another process has just made may stay without its
// value before it counts as abandoned. Its maker sets the value right after
// making it, so only a maker that died in between leaves it longer.
constexpr long kHalfMadeGraceMs = 2000;
constexpr long kPollMs = 10;
// Times a set found abandoned is removed and made again before giving up.
constexpr int kRemakeTries = 3;

bool MakeLockDirs()
{
    for (const char *dir : kLockDirs) {
        if (mkdir(dir, 0755) != 0 && errno != EEXIST) {
            VLIBC_LOG("failed to mkdir(%s), errno=%m", dir);
            return false;
        }
    }
    return true;
}

// Whether the set's value was ever set: a set operation or a SETVAL records
// the pid of its caller, and a set that has only been made has neither.
bool Initialised(int semid)
{
    semid_ds ds{};
    union {
        int val;
        semid_ds *buf;
    } arg;
    arg.buf = &ds;
    if (semctl(semid, 0, IPC_STAT, arg) == 0 && ds.sem_otime != 0) {
        return true;
    }
    return semctl(semid, 0, GETPID) > 0;
}

// The set of the key with its value set: the id, or -1.
int OpenSet(key_t key, const char *file)
{
    for (int attempt = 0; attempt <= kRemakeTries; ++attempt) {
        int semid = semget(key, 1, IPC_CREAT | IPC_EXCL | 0666);
        if (semid >= 0) {
            // A set left without its value would make every later caller
            // wait for ever: it is set whole or taken away again.
            if (semctl(semid, 0, SETVAL, 1) != 0) {
                VLIBC_LOG("semctl fail (%s) errno = %m", file);
                semctl(semid, 0, IPC_RMID);
                return -1;
            }
            return semid;
        }
        if (errno != EEXIST) {
            return -1;
        }
        semid = semget(key, 1, 0666);
        if (semid < 0) {
            VLIBC_LOG("semget fail (%s) errno = %m", file);
            return -1;
        }
        for (long waited = 0; waited < kHalfMadeGraceMs && !Initialised(semid); waited += kPollMs) {
            vlibc::Pause(std::chrono::milliseconds(kPollMs));
        }
        if (Initialised(semid)) {
            return semid;
        }
        VLIBC_LOG("semaphore of %s was made but never set, made again", file);
        semctl(semid, 0, IPC_RMID);
    }
    VLIBC_LOG("semget fail (%s) errno = %m", file);
    return -1;
}

timespec Now()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

// Lowers the semaphore with undo, waiting at most iSecTimeout seconds when
// that is not negative: 0, 1 when the time passed, -1.
int Lower(int semid, int iSecTimeout)
{
    sembuf op = {0, -1, SEM_UNDO};
    if (iSecTimeout < 0) {
        while (semop(semid, &op, 1) != 0) {
            if (errno != EINTR) {
                return -1;
            }
        }
        return 0;
    }
    const timespec start = Now();
    for (;;) {
        const timespec now = Now();
        const long long spentNs = (now.tv_sec - start.tv_sec) * 1000000000LL + (now.tv_nsec - start.tv_nsec);
        const long long leftNs = iSecTimeout * 1000000000LL - spentNs;
        const timespec left = {static_cast<time_t>(leftNs > 0 ? leftNs / 1000000000LL : 0),
                               static_cast<long>(leftNs > 0 ? leftNs % 1000000000LL : 0)};
        if (semtimedop(semid, &op, 1, &left) == 0) {
            return 0;
        }
        if (errno == EAGAIN) {
            return 1;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

} // namespace

int VEXASpaceLock(int iLockBit, int iSecTimeout)
{
    if (!MakeLockDirs()) {
        return -1;
    }
    const char *file = VEXASpaceLockFileGet(iLockBit);
    if (!file) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    struct stat st;
    if (stat(file, &st) != 0) {
        const vlibc::UniqueFd fd(open(file, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (!fd) {
            VLIBC_LOG("failed to fopen(%s), errno=%m", file);
            return -1;
        }
    }
    const key_t key = ftok(file, 0);
    if (key == -1) {
        VLIBC_LOG("failed to ftok(%s), errno=%m", file);
        return -1;
    }
    const int semid = OpenSet(key, file);
    if (semid < 0) {
        return -1;
    }
    const int lowered = Lower(semid, iSecTimeout);
    if (lowered == 1) {
        VLIBC_ERR(VLIBC_ERR_TIMEOUT);
        return -1;
    }
    if (lowered != 0) {
        VLIBC_LOG("semop fail semid %X errno = %m\n", static_cast<unsigned>(semid));
        return -1;
    }
    return semid;
}
