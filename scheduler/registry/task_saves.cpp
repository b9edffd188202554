// The run of saves under every save, load and edit of tasks: one task file
// held in memory, written once for every run of tasks that no plug-in
// stage, other backend or other writer comes between.
#include <memory>
#include <utility>
#include <vector>

#include "backends/backends_int.h"
#include "registry_int.h"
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

} // namespace

// A task whose write is done when the session's is: its result comes then.
struct TaskSaves::Pending {
    size_t index = 0;
    int32_t id = VEXA_SCHED_TASK_NEW_ID;
    bool created = false;
    bool saveLog = false;
    bool reached = false; // the ordinary backend's operation ran: its failure is logged
    // The POST stage to run with the result: the record and the edit's
    // stage, both the caller's until the stage has run.
    VEXA_SCHED_TASK *post = nullptr;
    TaskEditStage *edit = nullptr;
};

TaskSaves::TaskSaves(std::span<int> results, std::span<int32_t> ids)
    : results_(results), ids_(ids), session_(std::make_unique<TaskFileSession>([this] { Flush(); }))
{
}

TaskSaves::~TaskSaves()
{
    Flush();
}

bool TaskSaves::HasStages(bool created)
{
    // Looked at once for the run: hundreds of saves need not each open a
    // handle that finds nothing.
    std::optional<bool> &has = stages_[created ? 1 : 0];
    if (!has) {
        has = !services::PluginEventHasNoFolder(VEXA_SCHED_PLUGIN_TYPE,
                                                created ? VEXA_SCHED_PLUGIN_CREATE : VEXA_SCHED_PLUGIN_EDIT);
    }
    return *has;
}

int TaskSaves::Load(int32_t id, VEXA_SCHED_TASK *pTask)
{
    return TaskLoadFrom(*session_, id, pTask);
}

void TaskSaves::Skip(size_t index)
{
    results_[index] = -1;
    if (!ids_.empty()) {
        ids_[index] = VEXA_SCHED_TASK_NEW_ID;
    }
    failed_ = true;
}

void TaskSaves::Save(size_t index, VEXA_SCHED_TASK *pTask, SaveAction action, bool saveLog)
{
    if (!TaskGiven(pTask)) {
        Skip(index);
        return;
    }
    Pending p{.index = index, .id = pTask->id, .saveLog = saveLog};
    p.created = action == SaveAction::Create || (action == SaveAction::ById && pTask->id == VEXA_SCHED_TASK_NEW_ID);
    if (p.created && VEXASchedBackendInit() != 0) {
        VLIBC_LOG("Init backend failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        Finish(p, -1);
        return;
    }
    if (pTask->backend != VEXA_SCHED_BACKEND_VEXASCHEDULE) {
        // Another backend writes files of its own, and the crontab too: it
        // comes after what the tasks before it wrote.
        Flush();
        SaveElsewhere(p, pTask);
        return;
    }
    // The stages see the files as they are for this task: PRE with every
    // task before it written, POST with its own write too.
    const bool stages = HasStages(p.created);
    if (stages) {
        Flush();
        p.post = pTask;
    }
    TaskEditStage edit;
    if (!p.created) {
        if (!TaskEditBegin(pTask, session_->Open() == 0 ? &session_->Image() : nullptr, &edit, stages)) {
            // No stage ran: none is left to run.
            p.post = nullptr;
            Finish(p, -1);
            return;
        }
        p.edit = stages ? &edit : nullptr;
        if (!edit.opened) {
            Finish(p, -1);
            return;
        }
    }
    p.reached = true;
    const int written = p.created ? session_->Create(pTask) : session_->Edit(pTask);
    p.id = pTask->id;
    if (written != 0) {
        Finish(p, -1);
        return;
    }
    pending_.push_back(p);
    if (stages) {
        Flush();
    }
}

void TaskSaves::SaveElsewhere(Pending p, VEXA_SCHED_TASK *pTask)
{
    if (p.created) {
        const int result = BackendCall(BackendAction::Create, pTask);
        p.id = pTask->id;
        TaskCreatePost(pTask, result);
        Finish(p, result);
        return;
    }
    TaskEditStage edit;
    if (!TaskEditBegin(pTask, nullptr, &edit, true)) {
        Finish(p, -1);
        return;
    }
    const int result = edit.opened ? BackendCall(BackendAction::Edit, pTask) : -1;
    TaskEditEnd(&edit, result);
    Finish(p, result);
}

void TaskSaves::Flush()
{
    if (pending_.empty()) {
        return;
    }
    const TaskFileSession::Outcome outcome = session_->Commit();
    const ErrorMark error = ErrorMark::Now();
    std::vector<Pending> done;
    done.swap(pending_);
    for (const Pending &p : done) {
        if (outcome != TaskFileSession::Outcome::Written) {
            error.Restore();
            TaskWriteFailed(outcome, p.id);
        }
        Finish(p, outcome == TaskFileSession::Outcome::Written ? 0 : -1);
    }
}

void TaskSaves::Finish(const Pending &p, int result)
{
    if (result < 0 && p.reached) {
        BackendCallFailed(p.created ? BackendAction::Create : BackendAction::Edit,
                          BackendPosition(VEXA_SCHED_BACKEND_VEXASCHEDULE), p.id);
    }
    if (p.post && p.created) {
        TaskCreatePost(p.post, result);
    } else if (p.post && p.edit) {
        TaskEditEnd(p.edit, result);
    }
    if (result < 0 && p.saveLog) {
        TaskSaveFailed(p.id, p.created);
    }
    results_[p.index] = result;
    if (!ids_.empty()) {
        ids_[p.index] = p.id;
    }
    failed_ = failed_ || result != 0;
}

int TaskSaves::Done()
{
    Flush();
    return failed_ ? -1 : 0;
}

int TaskSaves::One(VEXA_SCHED_TASK *pTask, SaveAction action)
{
    int result = -1;
    TaskSaves saves({&result, 1});
    saves.Save(0, pTask, action, false);
    saves.Done();
    return result;
}

} // namespace scheduler::internal
