// Many stored tasks loaded in one call, each as VEXASchedTaskLoad loads it,
// from one reading of the task file.
#include <cstdlib>
#include <cstring>

#include "backend_int.h"
#include "backends/backends_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

using namespace scheduler::internal;

namespace scheduler::internal {

int TaskLoadOne(int32_t id, VEXA_SCHED_TASK *pTask, const TaskFileImage *pImage)
{
    VLIBC_CHECK_ARG(-1 < id, -1);
    if (!pTask || !pImage) {
        return VEXASchedTaskLoad(id, pTask) == 0 ? 0 : -1;
    }
    return TaskLoadStored(id, pTask, pImage) == 0 ? 0 : -1;
}

OneRecordLoads::OneRecordLoads(const VEXA_SCHED_TASK &given)
    : given_(static_cast<VEXA_SCHED_TASK *>(std::malloc(sizeof(VEXA_SCHED_TASK))), std::free)
{
    if (!given_) {
        VLIBC_ERR(VEXA_SCHED_BACKEND_ERR_OUT_OF_MEMORY);
        return;
    }
    // Each put back as its readers see it.
    scheduler::CopyTask(given_.get(), given);
    read_ = image_.Load() == 0;
}

int OneRecordLoads::Load(int32_t id, VEXA_SCHED_TASK *pRecord)
{
    scheduler::CopyTask(pRecord, *given_);
    return TaskLoadOne(id, pRecord, !read_ ? nullptr : own_ ? own_.get() : &image_);
}

TaskFileImage *OneRecordLoads::Lend()
{
    if (!read_ || keepOwn_ || lent_ || !image_.Exists() || !image_.Unchanged()) {
        return nullptr;
    }
    lent_ = true;
    return &image_;
}

void OneRecordLoads::KeepOwn()
{
    keepOwn_ = true;
    if (!lent_ || own_ || !read_) {
        return;
    }
    // The batch has written only sections that no later load reads, and
    // has not written the file where those loads read: the file as it is
    // now reads for them as it read before the batch.
    own_ = std::make_unique<TaskFileImage>();
    read_ = own_->Load() == 0;
}

} // namespace scheduler::internal

namespace scheduler {

int LoadTasks(std::span<const int32_t> ids, std::span<VEXA_SCHED_TASK *const> tasks, std::span<int> results)
{
    VLIBC_CHECK_ARG(tasks.size() == ids.size(), -1);
    VLIBC_CHECK_ARG(results.size() >= ids.size(), -1);
    // A working copy that cannot be read is read again for each task, as
    // the loads one by one would, with their log lines.
    TaskFileImage image;
    const bool read = image.Load() == 0;
    int ret = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        results[i] = TaskLoadOne(ids[i], tasks[i], read ? &image : nullptr);
        if (results[i] != 0) {
            ret = -1;
        }
    }
    return ret;
}

int LoadTasks(std::span<const int32_t> ids, VEXA_SCHED_TASK *pTask, const std::function<void(size_t, int)> &fn)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    // One record, in memory that stays in use, instead of a fresh record
    // for each task.
    OneRecordLoads loads(*pTask);
    if (!loads.Ok()) {
        return -1;
    }
    int ret = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        const int result = loads.Load(ids[i], pTask);
        if (result != 0) {
            ret = -1;
        }
        fn(i, result);
    }
    return ret;
}

} // namespace scheduler
