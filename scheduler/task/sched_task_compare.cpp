/*
 * Orders two tasks by one row of the parameter table: through the row's comparer if it has one,
 * otherwise as texts compared within the field's size.
 */
#include <cstddef>
#include <cstring>

#include "task_int.h"
#include "vexa/sched_task.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

int VEXASchedTaskCompare(const VEXA_SCHED_TASK *pTask1, const VEXA_SCHED_TASK *pTask2, int iIndex)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask1, -1);
    VLIBC_CHECK_ARG(NULL != pTask2, -1);
    VLIBC_CHECK_ARG(0 <= iIndex && iIndex < VEXA_SCHED_PARM_ROWS, -1);

    const ParmRow &row = parm_table[iIndex];
    if (row.fnCompare) {
        return row.fnCompare(ParmField(pTask1, row), ParmField(pTask2, row));
    }
    const int c = strncmp(static_cast<const char *>(ParmField(pTask1, row)),
                          static_cast<const char *>(ParmField(pTask2, row)), row.size);
    // strncmp promises only a sign, so its result is brought to the same -1, 0 and 1 that the
    // number comparers give.
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}
