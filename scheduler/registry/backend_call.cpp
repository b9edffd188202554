// One operation of the backend a task belongs to.
#include "registry_int.h"
#include "vlibc/log.h"

namespace scheduler::internal {

namespace {

const char *ActionName(BackendAction action)
{
    return action == BackendAction::Create ? "create" : action == BackendAction::Edit ? "edit" : "get_default";
}

} // namespace

void BackendCallFailed(BackendAction action, int position, int32_t id)
{
    // The bracketed backend number is the place in the registry, not the backend's id.
    VLIBC_LOG("Failed to %s for backend [%ld] id:[%ld] " VLIBC_ERR_SUFFIX, ActionName(action),
              static_cast<long>(position), static_cast<long>(id), VLIBC_ERR_ARGS);
}

// Does not fill the registry itself: before VEXASchedBackendInit has succeeded the table counts no
// records and the answer is -1.
int BackendPosition(int32_t backendId)
{
    int count = 0;
    const VEXA_SCHED_BACKEND *table = BackendTable(&count);
    for (int i = 0; i < count; ++i) {
        if (table[i].id == backendId) {
            return i;
        }
    }
    return -1;
}

// The task must not be null, as its backend id is read without a check.
int BackendCall(BackendAction action, VEXA_SCHED_TASK *pTask)
{
    if (VEXASchedBackendInit() != 0) {
        VLIBC_LOG("Init backend failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    const char *name = ActionName(action);
    int count = 0;
    VEXA_SCHED_BACKEND *table = BackendTable(&count);
    for (int i = 0; i < count; ++i) {
        const VEXA_SCHED_BACKEND &b = table[i];
        int (*op)(VEXA_SCHED_TASK *) = action == BackendAction::Create ? b.fnCreate
                                       : action == BackendAction::Edit ? b.fnEdit
                                                                       : b.fnGetDefault;
        // A record with the right id but without the operation is passed over too, so such a task
        // ends in the not-found error below.
        if (b.id != pTask->backend || !op) {
            continue;
        }
        // The operation may change the task; creating one gives it its id, so the id logged below
        // is the one after the call.
        const int ret = op(pTask);
        if (ret < 0) {
            BackendCallFailed(action, i, pTask->id);
        }
        // The result goes back unchanged, positive values included; only negative ones are logged.
        return ret;
    }
    VLIBC_LOG("No %s backend (%ld) is found for task [%ld] ", name, static_cast<long>(pTask->backend),
              static_cast<long>(pTask->id));
    VLIBC_ERR(VEXA_SCHED_BACKEND_ERR_NOT_FOUND);
    return -1;
}

} // namespace scheduler::internal
