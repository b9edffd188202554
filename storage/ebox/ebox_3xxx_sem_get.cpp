// The host semaphore that every read-modify-write of a chip's registers
// holds: one SysV set of one semaphore per SCSI host, shared by every
// program of the appliance that drives the chip. SEM_UNDO gives it back
// when a holder dies.
#include <sys/ipc.h>
#include <sys/sem.h>

#include <cerrno>

#include "ebox_int.h"
#include "vexa/ebox.h"
#include "vlibc/log.h"

namespace {

// The argument of semctl, which the caller defines.
union semun {
    int val;
    semid_ds *buf;
    unsigned short *array;
};

int SemOp(EBOX_HANDLE *pHandle, short delta)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    if (pHandle->Semid < 0) {
        int semid = -1;
        if (VEXAEBox3xxxSemGet(pHandle, &semid) != 1) {
            VLIBC_LOG("VEXAEBox3xxxSemGet fail\n");
            return 0;
        }
        pHandle->Semid = semid;
    }
    sembuf op{0, delta, SEM_UNDO};
    if (semop(pHandle->Semid, &op, 1) != 0) {
        VLIBC_LOG("semop fail semid %d errno %d\n", pHandle->Semid, errno);
        return 0;
    }
    return 1;
}

} // namespace

int VEXAEBox3xxxSemGet(EBOX_HANDLE *pHandle, int *piSemid)
{
    VLIBC_CHECK_ARG(((void *)0) != pHandle, 0);
    VLIBC_CHECK_ARG(((void *)0) != piSemid, 0);
    const key_t key = static_cast<key_t>(storage::internal::kEBoxSemKeyBase + pHandle->hostNumber);
    int semid = semget(key, 1, IPC_CREAT | IPC_EXCL | 0666);
    if (semid >= 0) {
        // The creator opens the semaphore; whoever opened the set meanwhile
        // waits until then.
        semun initial{};
        initial.val = 1;
        if (semctl(semid, 0, SETVAL, initial) != 0) {
            return 0;
        }
    } else if (errno == EEXIST) {
        semid = semget(key, 1, 0666);
        if (semid < 0) {
            return 0;
        }
    } else {
        return 0;
    }
    *piSemid = semid;
    return 1;
}

int VEXAEBox3xxxWait(EBOX_HANDLE *pHandle)
{
    return SemOp(pHandle, -1);
}

int VEXAEBox3xxxSignal(EBOX_HANDLE *pHandle)
{
    return SemOp(pHandle, 1);
}
