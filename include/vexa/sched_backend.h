// Task operations: a task is allocated with the defaults of its backend,
// loaded by id, changed through the setters and saved, and each operation
// goes to the backend that owns the task (ordinary tasks of the task file,
// or power-on/off schedules shown as tasks). Creating and editing a task
// also runs the plug-in scripts of the module type "task_scheduler", with
// the actions "task_create" and "task_edit".
#pragma once

#include <stdint.h>

#include "vexa/plugin.h"
#include "vexa/sched_task.h"

// Error codes of the task operations.
enum : int {
    VEXA_SCHED_BACKEND_ERR_OUT_OF_MEMORY = 0x0200,
    VEXA_SCHED_BACKEND_ERR_BAD_ARGUMENT = 0x0D00,
    VEXA_SCHED_BACKEND_ERR_NOT_FOUND = 0x2000, // no backend takes the task or its id
};

// Status codes of running a task now.
enum : int {
    VEXA_SCHED_RUN_OK = 3,          // the command exited with status 0
    VEXA_SCHED_RUN_NOT_STARTED = 4, // the command could not be started
    VEXA_SCHED_RUN_SIGNALED = 6,    // ended by a signal (comment: its number)
    VEXA_SCHED_RUN_FAILED = 7,      // exited non-zero (comment: the status)
};

// The plug-in action names and the plug-ins' module type.
#define VEXA_SCHED_PLUGIN_TYPE "task_scheduler"
#define VEXA_SCHED_PLUGIN_EDIT "task_edit"
#define VEXA_SCHED_PLUGIN_CREATE "task_create"

extern "C" {

// The task plug-in context: the handle, the result passed to the scripts
// as "RESULT", the stored task (before the change, or NULL) and the new
// task (or NULL).
typedef struct _tag_VEXA_SCHED_TASK_PLUGIN {
    PVEXA_PLUGIN pPlugin;
    int32_t result;
    const VEXA_SCHED_TASK *pOrgTask;
    const VEXA_SCHED_TASK *pNewTask;
} VEXA_SCHED_TASK_PLUGIN;

// A new task with the defaults of the ordinary-task backend, or NULL.
// Freed with VEXASchedTaskFree.
VEXA_SCHED_TASK *VEXASchedTaskAlloc(void);

// Registers the built-in backends once per process: 0 or -1.
int VEXASchedBackendInit(void);

// Creates a task of id -1, edits any other: 0 or -1.
int VEXASchedTaskSave(VEXA_SCHED_TASK *pTask);
// Id -1: the default task of the backend the record names; any other: the
// stored task of that id. 0 or -1.
int VEXASchedTaskLoad(int32_t id, VEXA_SCHED_TASK *pTask);
// 0 when a backend found the task of the id, -1 otherwise (VEXA_SCHED_BACKEND_ERR_NOT_FOUND).
int VEXASchedTaskGetByID(int32_t id, VEXA_SCHED_TASK *pTask);
// The default task of the backend whose id the record carries: 0 or -1.
int VEXASchedTaskGetDefault(VEXA_SCHED_TASK *pTask);
// The backend's create or edit, with the plug-ins around it: its result,
// or -1.
int VEXASchedTaskCreate(VEXA_SCHED_TASK *pTask);
int VEXASchedTaskEdit(VEXA_SCHED_TASK *pTask);

// The plug-ins of an action (VEXA_SCHED_PLUGIN_EDIT, VEXA_SCHED_PLUGIN_CREATE)
// for the stored and the new task, at least one of them: 0 or -1.
int VEXASchedTaskPluginInit(VEXA_SCHED_TASK_PLUGIN *pCtx, const char *szAction, const VEXA_SCHED_TASK *pOrgTask,
                            const VEXA_SCHED_TASK *pNewTask);
// Runs a stage (VEXA_PLUGIN_PRE, VEXA_PLUGIN_POST) with "RESULT" and the
// "ORG_" and "NEW_" arguments of the tasks: the run's result, or -1.
int VEXASchedTaskPluginExec(int stage, VEXA_SCHED_TASK_PLUGIN *pCtx);
// Frees the handle: 0 or -1.
int VEXASchedTaskPluginExit(VEXA_SCHED_TASK_PLUGIN *pCtx);

// Ascending order of two ids (int32_t), for qsort: -1, 0 or 1.
int VEXASchedIDCompare(const void *pID1, const void *pID2);
}

#include <functional>
#include <span>

namespace scheduler {

// Saves the tasks in order, as VEXASchedTaskSave would one after the other
// (a task of id -1 is created and takes the next id, in this order; the
// plug-ins run for each task), with one rewrite of the task file and one of
// the task crontab. results[i] is what VEXASchedTaskSave would have
// returned for tasks[i] (0 or -1); a failed write fails every task of the
// batch and leaves the files as they were. Returns 0 when every task was
// saved, else -1.
// The PRE stages of the plug-ins run before the write and the POST stages
// after it, with each task's result. A task of another backend (a power
// schedule) writes files of its own: it is saved in its place, after the
// tasks before it have been written, so that what holds for one write
// holds for each run of ordinary tasks between two such tasks. When the
// task file cannot be written, every task of the run fails; when only the
// crontab cannot, the tasks are in the task file (as after the saves one
// by one) and every task of the run fails.
int SaveTasks(std::span<VEXA_SCHED_TASK *const> tasks, std::span<int> results);

// SaveTasks for tasks made one after the other in one record, for batches
// of hundreds of tasks, where a 35 KB record for each costs more than the
// batch: make(i, pTask) makes the i-th task in the record (which holds what
// the task before left, or for the first what the caller gave), or returns
// false to leave it out (result -1, id -1, nothing of it saved). Every other
// task is saved as tasks[i] would be by SaveTasks, with the same files, log
// lines and plug-in runs, and ids[i] is then the id its record would hold
// afterwards (a created task's new id). The record is the caller's again
// only once the call returns.
int SaveTasks(size_t count, VEXA_SCHED_TASK *pTask,
              const std::function<bool(size_t index, VEXA_SCHED_TASK *pTask)> &make, std::span<int> results,
              std::span<int32_t> ids);

// Loads the tasks of these ids (as VEXASchedTaskLoad, ids above -1 only)
// with one read of the task file; results[i] 0 or -1 for each. Returns 0
// when every task was loaded, else -1.
int LoadTasks(std::span<const int32_t> ids, std::span<VEXA_SCHED_TASK *const> tasks, std::span<int> results);

// Loads the tasks of these ids one after the other into the one record,
// with one read of the task file, and hands each to fn with its index and
// result (0 or -1) before the next is loaded: for a caller that reads what
// it needs of each task, or copies only those it goes on with, instead of
// a fixed-size record for every task. Each load starts from the record as
// it was given, as LoadTasks would load it into a record of its own.
// Returns 0 when every task was loaded, else -1.
int LoadTasks(std::span<const int32_t> ids, VEXA_SCHED_TASK *pTask,
              const std::function<void(size_t index, int result)> &fn);

// The tasks of these ids loaded one after the other into the one record,
// as LoadTasks(ids, pTask, fn) loads them (each from the record as given),
// each handed to change with its index and load result (0 or -1), and
// those for which change returns true saved in one batch, as
// SaveTasks(count, pTask, make, ...) saves them: what loading them all and
// then saving the changed ones would do, without a record for each.
// results[i] is the save's result, -1 for a task left out. Returns 0 when
// every task was saved, else -1.
int EditTasks(std::span<const int32_t> ids, VEXA_SCHED_TASK *pTask,
              const std::function<bool(size_t index, int loaded, VEXA_SCHED_TASK *pTask)> &change,
              std::span<int> results);

} // namespace scheduler
