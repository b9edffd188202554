// Many stored tasks loaded in one call.
#include "backends/backends_int.h"
#include "registry_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace scheduler::internal;

namespace scheduler {

int LoadTasks(std::span<const int32_t> ids, std::span<VEXA_SCHED_TASK *const> tasks, std::span<int> results)
{
    VLIBC_CHECK_ARG(tasks.size() == ids.size(), -1);
    VLIBC_CHECK_ARG(results.size() >= ids.size(), -1);
    // One reading for every load: no code of others runs between them. A
    // working copy that cannot be read is read by each load, with its log
    // lines.
    TaskFileImage file;
    const TaskFileImage *image = file.Load() == 0 ? &file : nullptr;
    int ret = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        results[i] = TaskLoadStored(ids[i], tasks[i], image);
        ret = results[i] != 0 ? -1 : ret;
    }
    return ret;
}

int LoadTasks(std::span<const int32_t> ids, VEXA_SCHED_TASK *pTask, const std::function<void(size_t, int)> &fn)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    // Each load starts from the record as given.
    const vlibc::UniqueMalloc<VEXA_SCHED_TASK> given = TaskCopyOf(*pTask);
    if (!given) {
        return -1;
    }
    int ret = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        // Read for each load: the caller's code before it may have saved.
        scheduler::CopyTask(pTask, *given.get());
        const int result = TaskLoadStored(ids[i], pTask);
        ret = result != 0 ? -1 : ret;
        fn(i, result);
    }
    return ret;
}

} // namespace scheduler
