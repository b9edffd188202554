// Many tasks saved in one call, each as VEXASchedTaskSave saves it.
#include "backend_int.h"
#include "vlibc/log.h"

namespace scheduler {

int SaveTasks(std::span<VEXA_SCHED_TASK *const> tasks, std::span<int> results)
{
    VLIBC_CHECK_ARG(results.size() >= tasks.size(), -1);
    int ret = 0;
    for (size_t i = 0; i < tasks.size(); ++i) {
        results[i] = VEXASchedTaskSave(tasks[i]) == 0 ? 0 : -1;
        if (results[i] != 0) {
            ret = -1;
        }
    }
    return ret;
}

} // namespace scheduler
