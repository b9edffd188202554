// The ordinary-task backend: its record, its default task, and creating,
// editing and deleting a task (its section, then the crontab).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "backends_int.h"
#include "task/task_int.h"
#include "vlibc/log.h"

namespace scheduler::internal {

namespace {

// The one task of the session written: 0, or -1 logged.
int Written(TaskFileSession *pFile, int32_t id)
{
    // The outcome goes to TaskWriteFailed even when it is Written; only the return value tells
    // success from failure here.
    const TaskFileSession::Outcome outcome = pFile->Commit();
    TaskWriteFailed(outcome, id);
    return outcome == TaskFileSession::Outcome::Written ? 0 : -1;
}

} // namespace

int vexaschedule_init(const char *szName, VEXA_SCHED_BACKEND *pBackend)
{
    VLIBC_CHECK_ARG(((void *)0) != szName, -1);
    VLIBC_CHECK_ARG(NULL != pBackend, -1);
    if (std::strcmp(szName, "vexaschedule") != 0) {
        VLIBC_LOG("backend name is mismatch for vexaschedule!! [%s]", szName);
        return -1;
    }
    pBackend->name = "vexaschedule";
    pBackend->fnSync = vexaschedule_sync;
    pBackend->fnCreate = vexaschedule_create;
    pBackend->fnEdit = vexaschedule_edit;
    pBackend->fnDelete = vexaschedule_delete;
    pBackend->fnGetDefault = vexaschedule_get_default;
    pBackend->fnIsOwnId = nullptr; // asked about every id
    pBackend->fnGetById = vexaschedule_get_by_id;
    pBackend->fnRun = vexaschedule_run;
    pBackend->fnList = vexaschedule_list;
    return 0;
}

// The number in the name is the next free id at this moment. It is not reserved: the task itself
// gets id -1, and creating it picks an id anew.
int vexaschedule_get_default(VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    int32_t next = 0;
    if (vexaschedule_next_id_get(&next) != 0) {
        VLIBC_LOG("Get next id failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return DefaultTaskFill(pTask, "Task " + std::to_string(next), "");
}

int vexaschedule_create(VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    TaskFileSession file;
    // Create changes the image in memory and gives the task its id, so pTask->id is read only
    // after it succeeded; Written then puts the files in place.
    return file.Create(pTask) == 0 ? Written(&file, pTask->id) : -1;
}

int vexaschedule_edit(VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    TaskFileSession file;
    return file.Edit(pTask) == 0 ? Written(&file, pTask->id) : -1;
}

// Returns 1 when the task was deleted, 0 when there was none and -1 on failure.
int vexaschedule_delete(int32_t id)
{
    // A null task asks for the section to be removed.
    const int removed = vexaschedule_section_write(id, nullptr);
    if (removed < 0) {
        VLIBC_LOG("set task failed. [%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(id), VLIBC_ERR_ARGS);
        return -1;
    }
    // Nothing changed in the task file, so the crontab needs no rewrite.
    if (removed == 0) {
        return 0;
    }
    // The crontab is made from the task file, so it must follow the removal. If this step fails,
    // the section is already gone although the result is -1.
    if (vexaschedule_sync() != 0) {
        VLIBC_LOG("sync crontab failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 1;
}

} // namespace scheduler::internal
