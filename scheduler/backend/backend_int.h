// What the task operations share: the backend record, the registry of the
// built-in backends and the call of one backend operation for a task.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "vexa/sched_backend.h"
#include "vexa/sched_task.h"

namespace scheduler::internal {

// Keeps a task of a listing when it returns non-zero.
using TaskFilter = int (*)(const VEXA_SCHED_TASK *pTask);

// One backend: the id its tasks carry, its name and its operations (NULL
// where it has none).
struct VEXA_SCHED_BACKEND {
    int32_t id;
    const char *name;
    // Makes the system follow the stored tasks (crontab lines, hardware).
    int (*fnSync)();
    // Stores a new task and gives it its id.
    int (*fnCreate)(VEXA_SCHED_TASK *pTask);
    // Stores a changed task under its id.
    int (*fnEdit)(VEXA_SCHED_TASK *pTask);
    // 1 removed, 0 no such task, -1.
    int (*fnDelete)(int32_t id);
    int (*fnGetDefault)(VEXA_SCHED_TASK *pTask);
    // 1 when the id is this backend's; a backend without it is asked about
    // every id.
    int (*fnIsOwnId)(int32_t id);
    // 1 found and filled, 0 not this backend's task, -1.
    int (*fnGetById)(int32_t id, VEXA_SCHED_TASK *pTask);
    // Runs the task now: its status code and a short comment.
    int (*fnRun)(VEXA_SCHED_TASK *pTask, int *pStatusCode, char *szComment, int cbComment);
    // Tasks added at the end of the caller's list: their number, or -1.
    int (*fnList)(VEXA_SCHED_TASK **ppTaskList, TaskFilter filter);
};

inline constexpr int kMaxBackends = 16;

// The registered backends, in registry order (filled by
// VEXASchedBackendInit): the first *pCount records.
VEXA_SCHED_BACKEND *BackendTable(int *pCount);

// Operations chosen by the task's backend id.
enum class BackendAction { Create, Edit, GetDefault };

// Registers the backends, then calls the action of the first backend whose
// id is the task's: its result, or -1 (VEXA_SCHED_BACKEND_ERR_NOT_FOUND when no backend has it).
int BackendCall(BackendAction action, VEXA_SCHED_TASK *pTask);
// The log line of a backend's failed action, for a result that comes later
// than the call (a batch writes once for many tasks).
void BackendCallFailed(BackendAction action, int position, int32_t id);
// The registry position of the backend of that id, or -1.
int BackendPosition(int32_t backendId);

class TaskFileImage;

// VEXASchedTaskGetByID, with the ordinary tasks read from the image when one
// is given (a batch that has not written its changes yet).
int TaskGetById(int32_t id, VEXA_SCHED_TASK *pTask, const TaskFileImage *pImage);
// VEXASchedTaskLoad of a stored task (id 0 or more), the same way.
int TaskLoadStored(int32_t id, VEXA_SCHED_TASK *pTask, const TaskFileImage *pImage);
// One task of a batch load: 0 or -1. Only stored tasks (the default task of
// id -1 is no lookup); without an image (the working copy could not be
// read) the task is loaded as VEXASchedTaskLoad loads it, with its log lines.
int TaskLoadOne(int32_t id, VEXA_SCHED_TASK *pTask, const TaskFileImage *pImage);

// The "task_create" plug-ins' POST stage for a created task and its result.
void TaskCreatePost(VEXA_SCHED_TASK *pTask, int result);

// An edit between its two plug-in stages: the stored task and the opened
// plug-ins.
struct TaskEditStage {
    VEXA_SCHED_TASK *stored = nullptr;
    VEXA_SCHED_TASK_PLUGIN ctx{};
    bool opened = false; // the plug-ins opened: the edit may go on
    TaskEditStage() = default;
    TaskEditStage(const TaskEditStage &) = delete;
    TaskEditStage &operator=(const TaskEditStage &) = delete;
    TaskEditStage(TaskEditStage &&other) noexcept;
    ~TaskEditStage();
};
// Reads the stored task (from the image when given), opens the "task_edit"
// plug-ins and runs their PRE stage: false when the stored task cannot be
// read (logged; no plug-in runs and the edit fails). With pNoPlugins, for a
// batch that found the plug-ins of edits to have no script folder at all,
// the stored task is only read, into that record, and no plug-in is opened
// (TaskEditEnd is then not called).
bool TaskEditBegin(VEXA_SCHED_TASK *pTask, const TaskFileImage *pImage, TaskEditStage *pStage,
                   VEXA_SCHED_TASK *pNoPlugins = nullptr);
// The POST stage with the edit's result, and the plug-ins closed.
void TaskEditEnd(TaskEditStage *pStage, int result);

// scheduler::SaveTasks for tasks made one after the other in one record,
// where make may also tell the id of a stored task it read from the task
// file before the batch and found readable (*pReadBefore, -2 for none): an
// edit of that task without plug-ins does not read it again while the
// batch has not written it.
// With borrow, the batch asks it once for the task file in memory as the
// caller read it, in place of a reading of its own (none: it reads it).
int SaveLentTasks(size_t count, VEXA_SCHED_TASK *pTask,
                  const std::function<bool(size_t index, VEXA_SCHED_TASK *pTask, int32_t *pReadBefore)> &make,
                  std::span<int> results, std::span<int32_t> ids,
                  const std::function<TaskFileImage *()> &borrow = nullptr);

// The log line of VEXASchedTaskSave's failure: "Add task failed." for a
// created task, "Set task failed." for an edited one.
void TaskSaveFailed(int32_t id, bool created);

} // namespace scheduler::internal
