// The saves of one call: the ordinary tasks held in the task file in memory
// and written once for every run of them that no code of others comes
// between.
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "backends/backends_int.h"
#include "registry_int.h"
#include "task/task_int.h"
#include "vexa/plugin.h"
#include "vlibc/error_state.h"
#include "vlibc/log.h"

namespace scheduler::internal {

namespace {

// The error state of the write, so that the failure lines of each of its
// tasks report it however many lines come between.
struct ErrorMark {
    int code = 0;
    const char *file = nullptr;
    int line = 0;
    static ErrorMark Now() { return {VLIBCErrorCodeGet(), VLIBCErrorFileGet(), VLIBCErrorLineGet()}; }
    void Restore() const { VLIBCErrorSet(code, file, line); }
};

bool TaskGiven(const VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, false);
    return true;
}

// The id a new task takes in the task file as it stands: that of each
// create whose write failed, since on its own it would have found the
// file as it was.
int32_t FreeIdOnDisk(int32_t fallback)
{
    std::vector<int32_t> ids;
    return TaskFileUsedIds(kTaskWorkCopy, &ids) == 0 ? TaskNextFreeId(std::move(ids)) : fallback;
}

} // namespace

TaskSaves::TaskSaves(std::span<int> results, std::span<int32_t> ids)
    : results_(results), ids_(ids), session_(std::make_unique<TaskFileSession>())
{
}

TaskSaves::~TaskSaves()
{
    Flush();
}

void TaskSaves::Skip(size_t index)
{
    results_[index] = -1;
    if (!ids_.empty()) {
        ids_[index] = VEXA_SCHED_TASK_NEW_ID;
    }
    failed_ = true;
}

bool TaskSaves::Held(VEXA_SCHED_TASK *pTask, bool created)
{
    // Plug-in scripts and the other backend's files are code and files of
    // others: such a task is saved on its own, after what came before it
    // is written. The folders are looked at for every task, as a save on
    // its own looks at them.
    return pTask->backend == VEXA_SCHED_BACKEND_VEXASCHEDULE && VEXASchedBackendInit() == 0 &&
           services::PluginEventHasNoFolder(VEXA_SCHED_PLUGIN_TYPE,
                                            created ? VEXA_SCHED_PLUGIN_CREATE : VEXA_SCHED_PLUGIN_EDIT);
}

void TaskSaves::Save(size_t index, VEXA_SCHED_TASK *pTask)
{
    if (!TaskGiven(pTask)) {
        Skip(index);
        return;
    }
    const bool created = pTask->id == VEXA_SCHED_TASK_NEW_ID;
    if (!Held(pTask, created)) {
        Flush();
        const int result = VEXASchedTaskSave(pTask);
        Finish(index, pTask->id, result);
        return;
    }
    const TaskFileImage *image = session_->Open() == 0 ? &session_->Image() : nullptr;
    if (!created) {
        // As the edit on its own reads the stored task first: here from the
        // file with the saves before it.
        if (!stored_) {
            stored_.reset(static_cast<VEXA_SCHED_TASK *>(std::malloc(sizeof(VEXA_SCHED_TASK))));
        }
        if (!stored_) {
            VLIBC_ERR(VEXA_SCHED_BACKEND_ERR_OUT_OF_MEMORY);
        } else {
            TaskClear(stored_.get());
        }
        if (!stored_ || TaskGetById(pTask->id, stored_.get(), image) != 0) {
            VLIBC_LOG("get task failed. id:[%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(pTask->id), VLIBC_ERR_ARGS);
            TaskSaveFailed(pTask->id, false);
            Finish(index, pTask->id, -1);
            return;
        }
    }
    if ((created ? session_->Create(pTask) : session_->Edit(pTask)) != 0) {
        BackendCallFailed(created ? BackendAction::Create : BackendAction::Edit,
                          BackendPosition(VEXA_SCHED_BACKEND_VEXASCHEDULE), pTask->id);
        TaskSaveFailed(pTask->id, created);
        Finish(index, pTask->id, -1);
        return;
    }
    pending_.push_back({index, pTask, created});
}

void TaskSaves::Flush()
{
    const TaskFileSession::Outcome outcome = session_->Commit();
    if (pending_.empty()) {
        return;
    }
    const ErrorMark error = ErrorMark::Now();
    const bool written = outcome == TaskFileSession::Outcome::Written;
    // Nothing was stored: each create gets back the id it would have taken
    // on its own.
    const int32_t freeId =
        outcome == TaskFileSession::Outcome::FileFailed ? FreeIdOnDisk(pending_.front().task->id) : 0;
    std::vector<Pending> done;
    done.swap(pending_);
    for (const Pending &p : done) {
        if (outcome == TaskFileSession::Outcome::FileFailed && p.created) {
            p.task->id = freeId;
        }
        if (!written) {
            error.Restore();
            TaskWriteFailed(outcome, p.task->id);
            BackendCallFailed(p.created ? BackendAction::Create : BackendAction::Edit,
                              BackendPosition(VEXA_SCHED_BACKEND_VEXASCHEDULE), p.task->id);
            TaskSaveFailed(p.task->id, p.created);
        }
        Finish(p.index, p.task->id, written ? 0 : -1);
    }
}

void TaskSaves::Finish(size_t index, int32_t id, int result)
{
    results_[index] = result;
    if (!ids_.empty()) {
        ids_[index] = id;
    }
    failed_ = failed_ || result != 0;
}

int TaskSaves::Done()
{
    Flush();
    return failed_ ? -1 : 0;
}

} // namespace scheduler::internal
