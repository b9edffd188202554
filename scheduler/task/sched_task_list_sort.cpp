/*
 * Sorts a task list by an attribute's key, matched exactly and with its case, by turning the key
 * into its row index for VEXASchedTaskListSortByIndex.
 */
#include <cstddef>
#include <cstring>

#include "task_int.h"
#include "vexa/sched_task.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

int VEXASchedTaskListSort(VEXA_SCHED_TASK **pTaskList, const char *szKey, int direction)
{
    VLIBC_CHECK_ARG(((void *)0) != pTaskList, -1);
    VLIBC_CHECK_ARG(NULL != szKey, -1);

    // Answered here because the sort by index refuses an empty list with -1.
    if (!*pTaskList) {
        return 0;
    }
    for (int i = 0; parm_table[i].key; ++i) {
        if (std::strcmp(parm_table[i].key, szKey) == 0) {
            return VEXASchedTaskListSortByIndex(pTaskList, i, direction);
        }
    }
    return -1;
}
