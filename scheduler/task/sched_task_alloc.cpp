/*
 * Makes a zeroed task on the heap and has it filled with defaults. If either step fails the result
 * is null and nothing stays allocated; otherwise the caller owns the task.
 */
#include <cstdlib>

#include "vexa/sched_backend.h"
#include "vexa/sched_task.h"
#include "vlibc/log.h"

VEXA_SCHED_TASK *VEXASchedTaskAlloc(void)
{
    auto *task = static_cast<VEXA_SCHED_TASK *>(std::calloc(1, sizeof(VEXA_SCHED_TASK)));
    if (!task) {
        VLIBC_LOG("Allocate VEXA_SCHED_TASK failed. %m");
        VLIBC_ERR(VEXA_SCHED_BACKEND_ERR_OUT_OF_MEMORY);
        return nullptr;
    }
    // Set before the defaults are asked for, so that call receives a task that already names its
    // backend.
    task->backend = VEXA_SCHED_BACKEND_VEXASCHEDULE;
    if (VEXASchedTaskGetDefault(task) != 0) {
        VLIBC_LOG("Init task to default failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        std::free(task);
        return nullptr;
    }
    return task;
}
