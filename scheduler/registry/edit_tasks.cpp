// Stored tasks loaded, changed and saved again in one call, in one record.
#include "registry_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace scheduler::internal;

namespace scheduler {

int EditTasks(std::span<const int32_t> ids, VEXA_SCHED_TASK *pTask,
              const std::function<bool(size_t index, int loaded, VEXA_SCHED_TASK *pTask)> &change,
              std::span<int> results)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    VLIBC_CHECK_ARG(results.size() >= ids.size(), -1);
    // Each load starts from the record as given.
    const vlibc::UniqueMalloc<VEXA_SCHED_TASK> given = TaskCopyOf(*pTask);
    if (!given) {
        return -1;
    }
    TaskSaves saves(results);
    for (size_t i = 0; i < ids.size(); ++i) {
        // The load, and the caller's code after it, find every task before
        // it saved.
        saves.Flush();
        scheduler::CopyTask(pTask, *given.get());
        const int loaded = TaskLoadStored(ids[i], pTask);
        if (change(i, loaded, pTask)) {
            saves.Save(i, pTask);
        } else {
            saves.Skip(i);
        }
    }
    return saves.Done();
}

} // namespace scheduler
