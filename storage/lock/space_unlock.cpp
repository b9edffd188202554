// Releasing a space lock.
#include <sys/sem.h>

#include <cerrno>

#include "vexa/lock.h"
#include "vlibc/log.h"

int VEXASpaceUnlock(int iSemId)
{
    if (iSemId < 0) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
    // With undo, as the lock was taken: the two adjustments cancel, and the
    // kernel has nothing left to give back when the process ends.
    sembuf op = {0, 1, SEM_UNDO};
    while (semop(iSemId, &op, 1) != 0) {
        if (errno != EINTR) {
            VLIBC_LOG("semop fail semid %d errno = %m\n", iSemId);
            return -1;
        }
    }
    return 0;
}
