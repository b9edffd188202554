// A task looked up by id among the backends, and a backend's default task.
#include "backends/backends_int.h"
#include "registry_int.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

int VEXASchedTaskGetByID(int32_t id, VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    return TaskGetById(id, pTask, nullptr);
}

namespace scheduler::internal {

// Asks the backends in registry order until one has the task. Each answers 1 for found, 0 for not
// its task or a negative value for an error; the caller sees only 0 or -1.
int TaskGetById(int32_t id, VEXA_SCHED_TASK *pTask, const TaskFileImage *pImage)
{
    if (VEXASchedBackendInit() != 0) {
        VLIBC_LOG("Init backend failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    int count = 0;
    VEXA_SCHED_BACKEND *table = BackendTable(&count);
    for (int i = 0; i < count; ++i) {
        const VEXA_SCHED_BACKEND &b = table[i];
        // A backend that can tell its own ids is skipped for foreign ones.
        if ((b.fnIsOwnId && !b.fnIsOwnId(id)) || !b.fnGetById) {
            continue;
        }
        // The image holds only the ordinary tasks, so every other backend reads its own store even
        // when an image is given.
        const int found = pImage && b.id == VEXA_SCHED_BACKEND_VEXASCHEDULE ? TaskImageGetById(*pImage, id, pTask)
                                                                            : b.fnGetById(id, pTask);
        // An error ends the search at once: a later backend is not asked, and the failure is not
        // reported as a missing task.
        if (found < 0) {
            VLIBC_LOG("Failed to get_by_id for backend [%d] id:[%ld] " VLIBC_ERR_SUFFIX, i, static_cast<long>(id),
                      VLIBC_ERR_ARGS);
            return -1;
        }
        if (found == 1) {
            return 0;
        }
    }
    VLIBC_LOG("No %s backend is found for task [%ld] ", "get_by_id", static_cast<long>(id));
    VLIBC_ERR(VEXA_SCHED_BACKEND_ERR_NOT_FOUND);
    return -1;
}

} // namespace scheduler::internal

int VEXASchedTaskGetDefault(VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    // The backend's result is narrowed to 0 or -1, so a positive one counts as success.
    return BackendCall(BackendAction::GetDefault, pTask) < 0 ? -1 : 0;
}
