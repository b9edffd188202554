// Stored tasks loaded, changed and saved again in one batch, in one record.
#include <unordered_map>
#include <vector>

#include "backend_int.h"
#include "backends/backends_int.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

namespace scheduler {

int EditTasks(std::span<const int32_t> ids, VEXA_SCHED_TASK *pTask,
              const std::function<bool(size_t index, int loaded, VEXA_SCHED_TASK *pTask)> &change,
              std::span<int> results)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    VLIBC_CHECK_ARG(results.size() >= ids.size(), -1);
    // Each load starts from the record as given, as LoadTasks loads one
    // task after the other into one record; the tasks are read from the
    // file as it was before the batch, as a LoadTasks before a SaveTasks
    // reads them, and the saves go to the batch's own copy of it.
    OneRecordLoads loads(*pTask);
    if (!loads.Ok()) {
        return -1;
    }
    std::vector<int32_t> saved(ids.size(), VEXA_SCHED_TASK_NEW_ID);
    // The batch saves into the file in memory that the loads read, instead
    // of reading it again, for as long as it writes no section that a later
    // load reads: how many loads of each id are still to come.
    std::unordered_map<int32_t, size_t> later;
    for (const int32_t id : ids) {
        ++later[id];
    }
    return SaveLentTasks(
        ids.size(), pTask,
        [&](size_t i, VEXA_SCHED_TASK *pRecord, int32_t *pReadBefore) {
            --later[ids[i]];
            const int loaded = loads.Load(ids[i], pRecord);
            // Read from the file held in memory, by the ordinary tasks'
            // backend: the batch reads the same bytes.
            if (loaded == 0 && loads.FromImage() && pRecord->backend == VEXA_SCHED_BACKEND_VEXASCHEDULE) {
                *pReadBefore = ids[i];
            }
            if (!change(i, loaded, pRecord)) {
                return false;
            }
            // A new task takes a free id, which a later load may ask for.
            const auto it = later.find(pRecord->id);
            if (pRecord->id == VEXA_SCHED_TASK_NEW_ID || (it != later.end() && it->second > 0)) {
                loads.KeepOwn();
            }
            return true;
        },
        results, saved, [&loads] { return loads.Lend(); });
}

} // namespace scheduler
