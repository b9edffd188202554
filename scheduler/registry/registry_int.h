// What the task operations share: the backend record, the registry of the
// built-in backends and the call of one backend operation for a task.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "vexa/sched_backend.h"
#include "vexa/sched_task.h"
#include "vlibc/owner.h"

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
// than the call (a run of saves writes once for many tasks).
void BackendCallFailed(BackendAction action, int position, int32_t id);
// The registry position of the backend of that id, or -1.
int BackendPosition(int32_t backendId);

class TaskFileImage;
class TaskFileSession;

// VEXASchedTaskGetByID, with the ordinary tasks read from the image when one
// is given (a run of saves that has not written its tasks yet).
int TaskGetById(int32_t id, VEXA_SCHED_TASK *pTask, const TaskFileImage *pImage);
// VEXASchedTaskLoad of a stored task (id 0 or more), the same way.
int TaskLoadStored(int32_t id, VEXA_SCHED_TASK *pTask, const TaskFileImage *pImage);
// VEXASchedTaskLoad of a stored task (ids above -1 only) from the session's
// task file: 0 or -1. When the working copy cannot be read the load reads
// it itself, with its log lines.
int TaskLoadFrom(TaskFileSession &session, int32_t id, VEXA_SCHED_TASK *pTask);
// A copy of the record (none when there is no room: recorded), from which
// each of many loads into one record starts.
vlibc::UniqueMalloc<VEXA_SCHED_TASK> TaskCopyOf(const VEXA_SCHED_TASK &task);

// The "task_create" plug-ins' POST stage for a created task and its result.
void TaskCreatePost(VEXA_SCHED_TASK *pTask, int result);

// An edit between its two plug-in stages: the stored task and the opened
// plug-ins.
struct TaskEditStage {
    VEXA_SCHED_TASK *stored = nullptr;
    VEXA_SCHED_TASK_PLUGIN ctx{};
    bool opened = false; // the plug-ins opened (or none run): the edit may go on
    TaskEditStage() = default;
    TaskEditStage(const TaskEditStage &) = delete;
    TaskEditStage &operator=(const TaskEditStage &) = delete;
    ~TaskEditStage();
};
// Reads the stored task (from the image when given) and, with plugins,
// opens the "task_edit" plug-ins and runs their PRE stage: false when the
// stored task cannot be read (logged; no plug-in runs and the edit fails).
// Without plugins the stored task is only read.
bool TaskEditBegin(VEXA_SCHED_TASK *pTask, const TaskFileImage *pImage, TaskEditStage *pStage, bool plugins);
// The POST stage with the edit's result, and the plug-ins closed.
void TaskEditEnd(TaskEditStage *pStage, int result);

// What a save does with a task: by its id (-1 creates it), or as asked.
enum class SaveAction { ById, Create, Edit };

// The one way tasks are saved, in the order given, each created or edited
// by its backend between its plug-in stages. The ordinary tasks go into
// the task file held in memory, which is written (and the crontab made
// from it) for a run of tasks at once: before a task whose plug-in stages
// run, which see the files as they are for that task (PRE before its
// write, POST after it); before a task of another backend; before any
// other writer of the task file starts (a save from a caller's callback);
// and at the end. A task's result and id are known once its write is done.
class TaskSaves {
public:
    // results[i], and ids[i] when given, are those of the task of index i.
    explicit TaskSaves(std::span<int> results, std::span<int32_t> ids = {});
    ~TaskSaves();
    TaskSaves(const TaskSaves &) = delete;
    TaskSaves &operator=(const TaskSaves &) = delete;

    // Saves the task; saveLog adds VEXASchedTaskSave's failure lines. The
    // record is the caller's again when the call returns.
    void Save(size_t index, VEXA_SCHED_TASK *pTask, SaveAction action = SaveAction::ById, bool saveLog = true);
    // A task left out: result -1, id -1.
    void Skip(size_t index);
    // TaskLoadFrom the task file with the saves so far.
    int Load(int32_t id, VEXA_SCHED_TASK *pTask);
    // Writes what waits: 0 when every task was saved, else -1.
    int Done();
    // The run of one task: its result.
    static int One(VEXA_SCHED_TASK *pTask, SaveAction action);

private:
    struct Pending;
    bool HasStages(bool created);
    void SaveElsewhere(Pending p, VEXA_SCHED_TASK *pTask);
    void Flush();
    void Finish(const Pending &p, int result);

    std::span<int> results_;
    std::span<int32_t> ids_;
    std::unique_ptr<TaskFileSession> session_;
    std::vector<Pending> pending_;
    std::optional<bool> stages_[2]; // edit, create
    bool failed_ = false;
};

// The log line of VEXASchedTaskSave's failure: "Add task failed." for a
// created task, "Set task failed." for an edited one.
void TaskSaveFailed(int32_t id, bool created);

} // namespace scheduler::internal
