// Stored tasks loaded, changed and saved again in one batch, in one record.
#include <cstdlib>

#include "backend_int.h"
#include "backends/backends_int.h"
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
    // Each load starts from the record as given, as LoadTasks loads one
    // task after the other into one record.
    vlibc::UniqueMalloc<VEXA_SCHED_TASK> given(static_cast<VEXA_SCHED_TASK *>(std::malloc(sizeof(VEXA_SCHED_TASK))));
    if (!given) {
        VLIBC_ERR(VEXA_SCHED_BACKEND_ERR_OUT_OF_MEMORY);
        return -1;
    }
    scheduler::CopyTask(given.get(), *pTask);
    // The tasks are read from the file as it was before the batch, as a
    // LoadTasks before a SaveTasks reads them; the saves go to the batch's
    // own copy of it.
    TaskFileImage image;
    const bool read = image.Load() == 0;
    std::vector<int32_t> saved(ids.size(), VEXA_SCHED_TASK_NEW_ID);
    return SaveLentTasks(
        ids.size(), pTask,
        [&](size_t i, VEXA_SCHED_TASK *pRecord, int32_t *pReadBefore) {
            scheduler::CopyTask(pRecord, *given.get());
            const int loaded = TaskLoadOne(ids[i], pRecord, read ? &image : nullptr);
            // Read from the file held in memory, by the ordinary tasks'
            // backend: the batch reads the same bytes.
            if (loaded == 0 && read && pRecord->backend == VEXA_SCHED_BACKEND_VEXASCHEDULE) {
                *pReadBefore = ids[i];
            }
            return change(i, loaded, pRecord);
        },
        results, saved);
}

} // namespace scheduler
