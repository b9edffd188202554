// Many tasks saved in one call: the saves of one call (TaskSaves), which
// write the task file and the crontab once for the tasks that no code of
// others comes between.
#include "registry_int.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

namespace scheduler {

int SaveTasks(std::span<VEXA_SCHED_TASK *const> tasks, std::span<int> results)
{
    VLIBC_CHECK_ARG(results.size() >= tasks.size(), -1);
    TaskSaves saves(results);
    for (size_t i = 0; i < tasks.size(); ++i) {
        saves.Save(i, tasks[i]);
    }
    return saves.Done();
}

int SaveTasks(size_t count, VEXA_SCHED_TASK *pTask,
              const std::function<bool(size_t index, VEXA_SCHED_TASK *pTask)> &make, std::span<int> results,
              std::span<int32_t> ids)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    VLIBC_CHECK_ARG(results.size() >= count && ids.size() >= count, -1);
    TaskSaves saves(results, ids);
    for (size_t i = 0; i < count; ++i) {
        // The caller's code finds every task before it saved.
        saves.Flush();
        if (make(i, pTask)) {
            saves.Save(i, pTask);
        } else {
            saves.Skip(i);
        }
    }
    return saves.Done();
}

} // namespace scheduler
