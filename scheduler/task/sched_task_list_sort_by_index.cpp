/*
 * Sorts a linked task list by one row of the parameter table. The task pointers are gathered in an
 * array, ordered there with VEXASchedTaskCompare and linked again, so the tasks themselves are
 * neither copied nor moved. The caller's head pointer is replaced only at the end.
 */
#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "vexa/sched_task.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

int VEXASchedTaskListSortByIndex(VEXA_SCHED_TASK **pTaskList, int iIndex, int direction)
{
    VLIBC_CHECK_ARG(((void *)0) != pTaskList, -1);
    VLIBC_CHECK_ARG(NULL != *pTaskList, -1);
    VLIBC_CHECK_ARG(0 <= iIndex && iIndex < VEXA_SCHED_PARM_ROWS, -1);

    int count = 0;
    for (const VEXA_SCHED_TASK *p = *pTaskList; p; p = p->next) {
        ++count;
    }
    vlibc::UniqueMalloc<VEXA_SCHED_TASK *> slots(
        static_cast<VEXA_SCHED_TASK **>(calloc(static_cast<size_t>(count), sizeof(VEXA_SCHED_TASK *))));
    // Nothing has been relinked yet, so on this failure the caller's list is unchanged.
    if (!slots) {
        VLIBC_LOG("calloc [%d] failed. %m", count);
        VLIBC_ERR(VEXA_SCHED_TASK_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    VEXA_SCHED_TASK **array = slots.get();
    int n = 0;
    for (VEXA_SCHED_TASK *p = *pTaskList; p; p = p->next) {
        array[n++] = p;
    }
    // Equal tasks keep their list order.
    std::stable_sort(array, array + count, [iIndex](const VEXA_SCHED_TASK *a, const VEXA_SCHED_TASK *b) {
        return VEXASchedTaskCompare(a, b, iIndex) < 0;
    });

    // Any direction other than 1 sorts descending. With 1, 2, 3 in the array, ascending links 3,
    // 2, 1 and leaves 1 as the head; descending links 1, 2, 3 and leaves 3.
    const bool ascending = direction == 1;
    // Starting from null gives the first task linked, which becomes the tail, its end of list.
    VEXA_SCHED_TASK *head = nullptr;
    for (int i = 0; i < count; ++i) {
        // Linked from the back, so the last one linked is the head.
        VEXA_SCHED_TASK *p = ascending ? array[count - 1 - i] : array[i];
        p->next = head;
        head = p;
    }
    *pTaskList = head;
    return 0;
}
