// Many stored tasks loaded in one call, each as VEXASchedTaskLoad loads it.
#include "backend_int.h"
#include "vlibc/log.h"

namespace scheduler {

namespace {

// Only stored tasks: the default task of id -1 is no lookup.
int LoadOne(int32_t id, VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(-1 < id, -1);
    return VEXASchedTaskLoad(id, pTask) == 0 ? 0 : -1;
}

} // namespace

int LoadTasks(std::span<const int32_t> ids, std::span<VEXA_SCHED_TASK *const> tasks, std::span<int> results)
{
    VLIBC_CHECK_ARG(tasks.size() == ids.size(), -1);
    VLIBC_CHECK_ARG(results.size() >= ids.size(), -1);
    int ret = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        results[i] = LoadOne(ids[i], tasks[i]);
        if (results[i] != 0) {
            ret = -1;
        }
    }
    return ret;
}

} // namespace scheduler
