/*
 * Fills a task record either from a backend's defaults, for the id of a new task, or from the
 * stored task of that id. Loads of many tasks enter at the stored path directly, with an optional
 * file image, and use the record copy to start each load from the same content.
 */
#include <cstdlib>

#include "backends/backends_int.h"
#include "registry_int.h"
#include "vlibc/log.h"

int VEXASchedTaskLoad(int32_t id, VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(-1 <= id, -1);
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);

    if (id == VEXA_SCHED_TASK_NEW_ID) {
        if (VEXASchedTaskGetDefault(pTask) != 0) {
            VLIBC_LOG("get default task failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            return -1;
        }
        return 0;
    }
    return scheduler::internal::TaskLoadStored(id, pTask);
}

namespace scheduler::internal {

int TaskLoadStored(int32_t id, VEXA_SCHED_TASK *pTask, const TaskFileImage *pImage)
{
    // Stricter than the check in VEXASchedTaskLoad: the new-task id is refused here.
    VLIBC_CHECK_ARG(-1 < id, -1);
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    if (TaskGetById(id, pTask, pImage) != 0) {
        VLIBC_LOG("get task failed. [%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(id), VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

vlibc::UniqueMalloc<VEXA_SCHED_TASK> TaskCopyOf(const VEXA_SCHED_TASK &task)
{
    vlibc::UniqueMalloc<VEXA_SCHED_TASK> copy(static_cast<VEXA_SCHED_TASK *>(std::malloc(sizeof(VEXA_SCHED_TASK))));
    if (!copy) {
        VLIBC_ERR(VEXA_SCHED_BACKEND_ERR_OUT_OF_MEMORY);
        // The empty owner tells the caller of the failure.
        return copy;
    }
    // The memory from malloc is uninitialised until this copy fills it.
    scheduler::CopyTask(copy.get(), task);
    return copy;
}

} // namespace scheduler::internal
