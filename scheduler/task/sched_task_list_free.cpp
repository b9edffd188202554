/*
 * Frees a whole list from its head, moving the caller's pointer on before each free, so that it
 * ends null and a second call finds nothing to do.
 */
#include <cstdlib>

#include "vexa/sched_task.h"
#include "vlibc/log.h"

int VEXASchedTaskListFree(VEXA_SCHED_TASK **ppTaskList)
{
    VLIBC_CHECK_ARG(((void *)0) != ppTaskList, -1);

    while (VEXA_SCHED_TASK *pTask = *ppTaskList) {
        *ppTaskList = pTask->next;
        std::free(pTask);
    }
    return 0;
}
