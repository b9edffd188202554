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

// Saves the tasks in order, each as VEXASchedTaskSave saves it (a task of
// id -1 is created and takes the next free id; the plug-ins run for each),
// with the files, ids and results that saving them one by one gives: the
// ordinary tasks that no plug-in folder waits for are written to the task
// file and the crontab once for each run of them, a task whose plug-in
// stages or other backend run is saved on its own after the tasks before it
// are written, and the files are read again after it. results[i] is
// tasks[i]'s result (0 or -1); a failed write fails the tasks it held and
// leaves the files as they were. Returns 0 when every task was saved, else
// -1.
int SaveTasks(std::span<VEXA_SCHED_TASK *const> tasks, std::span<int> results);

// SaveTasks for tasks that the caller makes in turn in one record, for
// batches of hundreds of tasks, where a 35 KB record for each costs more than the
// batch: make(i, pTask) makes the i-th task in the record (which holds what
// the task before left, or for the first what the caller gave), or returns
// false to leave it out (result -1, id -1, nothing of it saved). ids[i] is
// the id the saved task's record holds afterwards (a created task's new
// id). Every task before is written when make runs, so that what make
// loads, saves or runs sees them. The record is the caller's again only
// once the call returns.
int SaveTasks(size_t count, VEXA_SCHED_TASK *pTask,
              const std::function<bool(size_t index, VEXA_SCHED_TASK *pTask)> &make, std::span<int> results,
              std::span<int32_t> ids);

// Loads the stored tasks of these ids (ids above -1 only) with one read of
// the task file; results[i] 0 or -1 for each. Returns 0 when every task was loaded, else -1.
int LoadTasks(std::span<const int32_t> ids, std::span<VEXA_SCHED_TASK *const> tasks, std::span<int> results);

// Loads the tasks of these ids in turn into the one record and hands each
// to fn with its index and result (0 or -1) before the next is
// loaded: for a caller that reads what it needs of each task, or copies
// only those it goes on with, instead of a fixed-size record for every
// task. Each load starts from the record as it was given and reads the
// task file as fn left it. Returns 0 when every task was loaded, else -1.
int LoadTasks(std::span<const int32_t> ids, VEXA_SCHED_TASK *pTask,
              const std::function<void(size_t index, int result)> &fn);

// The tasks of these ids each loaded into the one record (from the record
// as given), handed to change with its index and load result (0 or -1),
// and saved when change returns true, in the order of ids: each load, and
// the change after it, sees what the saves before it stored. results[i] is the
// save's result, -1 for a task left out. Returns 0 when every task was
// saved, else -1.
int EditTasks(std::span<const int32_t> ids, VEXA_SCHED_TASK *pTask,
              const std::function<bool(size_t index, int loaded, VEXA_SCHED_TASK *pTask)> &change,
              std::span<int> results);

} // namespace scheduler
