// What the task operations share: the backend record, the registry of the
// built-in backends and the call of one backend operation for a task.
#pragma once

#include <cstdint>
#include <memory>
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
// is given.
int TaskGetById(int32_t id, VEXA_SCHED_TASK *pTask, const TaskFileImage *pImage);
// VEXASchedTaskLoad of a stored task (ids above -1 only), the same way: 0
// or -1.
int TaskLoadStored(int32_t id, VEXA_SCHED_TASK *pTask, const TaskFileImage *pImage = nullptr);
// A copy of the record (none when there is no room: recorded), from which
// each of many loads into one record starts.
vlibc::UniqueMalloc<VEXA_SCHED_TASK> TaskCopyOf(const VEXA_SCHED_TASK &task);

// The "task_create" plug-ins' POST stage for a created task and its result.
void TaskCreatePost(VEXA_SCHED_TASK *pTask, int result);

// The saves of one call, in the order given, each as VEXASchedTaskSave
// saves it. The ordinary tasks that no plug-in folder waits for are held in
// the task file in memory and written (and the crontab made from it) at
// once: at Flush, which the owner calls before any code of its caller's
// runs, before a task whose plug-in stages or other backend run code of
// others (that task is then saved on its own), and at the end. After a
// write the files are read again for the next save. A task's result and
// id are known once its write is done.
class TaskSaves {
public:
    // results[i], and ids[i] when given, are those of the task of index i.
    explicit TaskSaves(std::span<int> results, std::span<int32_t> ids = {});
    ~TaskSaves();
    TaskSaves(const TaskSaves &) = delete;
    TaskSaves &operator=(const TaskSaves &) = delete;

    // Saves the task. The record must stay as it is until the next Flush.
    void Save(size_t index, VEXA_SCHED_TASK *pTask);
    // A task left out: result -1, id -1.
    void Skip(size_t index);
    // Writes what is held.
    void Flush();
    // Writes what is held: 0 when every task was saved, else -1.
    int Done();

private:
    struct Pending {
        size_t index;
        VEXA_SCHED_TASK *task;
        bool created;
    };
    bool Held(VEXA_SCHED_TASK *pTask, bool created);
    void Finish(size_t index, int32_t id, int result);

    std::span<int> results_;
    std::span<int32_t> ids_;
    std::unique_ptr<TaskFileSession> session_;
    vlibc::UniqueMalloc<VEXA_SCHED_TASK> stored_; // the stored version of an edited task
    std::vector<Pending> pending_;
    bool failed_ = false;
};

// The log line of VEXASchedTaskSave's failure: "Add task failed." for a
// created task, "Set task failed." for an edited one.
void TaskSaveFailed(int32_t id, bool created);

} // namespace scheduler::internal
