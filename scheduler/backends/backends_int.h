// The two built-in backends: ordinary tasks of the task file
// ("vexaschedule") and the power-on/off schedule shown as tasks
// ("vexaautopower"), with what both share.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "registry/registry_int.h"
#include "task/task_int.h"
#include "vexa/autopower.h"
#include "vexa/sched_task.h"
#include "vlibc/section.h"

namespace scheduler::internal {

// ---- Ordinary tasks --------------------------------------------------------

inline constexpr const char *kTaskFile = "/usr/vexa/etc/scheduled_tasks";
inline constexpr const char *kTaskWorkCopy = "/tmp/scheduled_tasks";
inline constexpr const char *kTaskScratchTemplate = "/tmp/scheduled_tasks.tmp.XXXXXX";
inline constexpr const char *kTaskRunner = "/tmp/vexaschedtask";

int vexaschedule_init(const char *szName, VEXA_SCHED_BACKEND *pBackend);
int vexaschedule_get_default(VEXA_SCHED_TASK *pTask);
int vexaschedule_create(VEXA_SCHED_TASK *pTask);
int vexaschedule_edit(VEXA_SCHED_TASK *pTask);
int vexaschedule_delete(int32_t id);
int vexaschedule_sync();
int vexaschedule_crontab_write(const VEXA_SCHED_TASK *pTaskList);
int vexaschedule_run(VEXA_SCHED_TASK *pTask, int *pStatusCode, char *szComment, int cbComment);
int vexaschedule_list(VEXA_SCHED_TASK **ppTaskList, TaskFilter filter);
int vexaschedule_get_by_id(int32_t id, VEXA_SCHED_TASK *pTask);
int vexaschedule_next_id_get(int32_t *pID);
int vexaschedule_section_write(int32_t id, const VEXA_SCHED_TASK *pTask);

// The task file in memory: read into core's section file model
// (vlibc::SectionFile), changed and read there as the section functions of
// core change and read a file, and put in place of both files with one
// rewrite each. It lives as long as the call that read it.
class TaskFileImage {
public:
    // Reads the file (the working copy for the backend): 0, also for a
    // missing file or one that is no regular file (then Exists is false and
    // no task is in it), or -1 (VLIBC_ERR_OPEN open, VLIBC_ERR_READ read) when it cannot be
    // read.
    int Load(const char *szFile = kTaskWorkCopy);
    bool Exists() const { return exists_; }

    // Every section in file order, each name read as a lookup by it reads
    // it (VLIBCFileGetSection: the first section of the name), as the
    // listing of names and a read of each would give them, as the row
    // texts of its task: the callback returns false to stop.
    void ForEach(const std::function<bool(const std::string &section, const TaskRowTexts &rows)> &fn) const;
    // The row texts of the first section of that name, as a hash that
    // VLIBCFileGetSection filled would hold them: the number of its pairs
    // (0 also for a missing section).
    size_t RowsOf(std::string_view section, TaskRowTexts *pRows) const;
    // Every id the file uses, as TaskFileUsedIds lists them.
    void UsedIds(std::vector<int32_t> *pIds) const;
    // The ids of UsedIds by the name of the sections that use them, as a
    // lookup matches the name.
    void UsedIdsByName(std::unordered_map<std::string, std::vector<int32_t>> *pByName) const;
    // How many sections have that name.
    size_t CountOf(std::string_view section) const { return file_.Named(section).size(); }

    // As VLIBCFileSetSection and VLIBCFileAddSection (default line format)
    // write the hash of a task, for the section's text as the task file's
    // writer makes it (a name and pairs the writers store): 1 replaced or
    // added, 0 when there is no such section (Set, VLIBC_ERR_NOT_FOUND) or
    // there is one (Add).
    int SetText(std::string_view section, std::string text);
    int AddText(std::string_view section, std::string text);
    // As VLIBCFileRemoveSection: 1 removed, 0 none.
    int Remove(const char *szSection);

    // The whole file as it now stands.
    std::string Text() const;
    // Puts the text in place of the permanent file and then the working
    // copy. Both new versions are written and synced beside their files
    // before either is renamed over its file, so that a full or read-only
    // file system leaves both files as they were. 0, or -1 with the log
    // line "Copy sched conf failed.".
    int Install();

private:
    bool exists_ = false;
    vlibc::SectionFile file_;
};

// The task read from a section as the listing reads it (from the row
// texts, its next trigger time, backend -2): true, or false when the
// section is skipped (logged).
bool TaskFromSection(const TaskRowTexts &rows, VEXA_SCHED_TASK *pTask);
// The id's section in the image written from the task (replaced or added)
// as vexaschedule_section_write writes it: 1, or -1 with its log lines. The
// image is unchanged on failure.
int TaskImageSectionWrite(TaskFileImage *pImage, int32_t id, const VEXA_SCHED_TASK *pTask);
// The working copy read for a write: made again from the permanent file
// first when it is gone. 0, or -1 logged.
int TaskImageLoadForWrite(TaskFileImage *pImage);
// As vexaschedule_get_by_id, from the image: 1 found, 0 none, -1.
int TaskImageGetById(const TaskFileImage &image, int32_t id, VEXA_SCHED_TASK *pTask);
// The task lines of "/etc/crontab" rewritten from the tasks of the image,
// as vexaschedule_sync rewrites them from the working copy: 0, or -1 with
// its log lines.
int TaskImageCrontabSync(const TaskFileImage &image);
// The task file in memory for the saves of one call: read when a write
// needs it, the sections of any number of tasks created and edited there,
// then both files and the crontab written at once (Commit). Its owner
// commits and forgets it before any code it does not control runs, so that
// such code finds every save on disk and the next write starts from the
// files as that code left them.
class TaskFileSession {
public:
    TaskFileSession();
    ~TaskFileSession();
    TaskFileSession(const TaskFileSession &) = delete;
    TaskFileSession &operator=(const TaskFileSession &) = delete;

    // The working copy in memory with the saves so far, read when it is
    // not: 0, or -1 logged.
    int Open();
    const TaskFileImage &Image() const { return image_; }
    // vexaschedule_create's section: the task takes the next free id (and
    // the name "Task %ld" of it when it has none). 0, or -1 logged.
    int Create(VEXA_SCHED_TASK *pTask);
    // vexaschedule_edit's section, of the task's id (replaced or added): 0,
    // or -1 logged ("set task failed. [%ld]").
    int Edit(const VEXA_SCHED_TASK *pTask);

    enum class Outcome { Written, FileFailed, CrontabFailed };
    // Both files, then the task lines of the crontab from them; nothing to
    // write is Written. The image is forgotten either way: the next use
    // reads the files again.
    Outcome Commit();

private:
    class UsedIds;
    bool Write(const VEXA_SCHED_TASK *pTask);

    TaskFileImage image_;
    bool read_ = false;
    bool changed_ = false;
    std::unique_ptr<UsedIds> used_;
};
// The log line of a task whose write failed: "set task failed. [%ld]" for
// the task file, "sync crontab failed." for the crontab.
void TaskWriteFailed(TaskFileSession::Outcome outcome, int32_t id);

// The rewrite of "/etc/crontab" with these task lines (the scheduler's old
// lines dropped, the others kept in their order): 0, or -1.
int TaskCrontabLinesWrite(const std::vector<std::string> &lines);

// The listing of a task file at any path (the working copy for the
// backend): as vexaschedule_list.
int TaskFileList(const char *szFile, VEXA_SCHED_TASK **ppTaskList, TaskFilter filter);
// Every id the task file at the path uses, by a section's name or by its
// "id" key, whether or not the section reads as a task: 0, or -1.
int TaskFileUsedIds(const char *szFile, std::vector<int32_t> *pIds);
// The smallest free id among those used: the first id above the run of
// ids that starts at 1 (ids below 0 aside).
int32_t TaskNextFreeId(std::vector<int32_t> ids);
// When the working copy is missing, it is made again from the permanent
// file, so that a write never starts from nothing: 0, or -1.
int TaskWorkCopyRestore();
// The crontab line of an enabled task, without its line break; empty when
// the task cannot have one (a weekly task that names no day).
std::string TaskCrontabLine(const VEXA_SCHED_TASK &task);

// Runs the command through "/bin/sh -c" as the user uid (root: 0) and
// waits: the run status code and comment of a task run. 0.
int TaskCommandRun(const char *szCmd, uint32_t uid, int *pStatusCode, char *szComment, int cbComment);
// The argument checks of a run operation: 0, or -1 with the log line.
int TaskRunArgsCheck(const VEXA_SCHED_TASK *pTask, const int *pStatusCode, const char *szComment, int cbComment);

// ---- Power schedules -------------------------------------------------------

inline constexpr const char *kPowerOffCheck = "/usr/vexa/bin/vexa_poweroff_feasible_check";

int vexaautopower_init(const char *szName, VEXA_SCHED_BACKEND *pBackend);
int vexaautopower_get_default(VEXA_SCHED_TASK *pTask);
int vexaautopower_create(VEXA_SCHED_TASK *pTask);
int vexaautopower_edit(VEXA_SCHED_TASK *pTask);
int vexaautopower_delete(int32_t id);
int vexaautopower_sync();
int vexaautopower_run(VEXA_SCHED_TASK *pTask, int *pStatusCode, char *szComment, int cbComment);
int vexaautopower_list(VEXA_SCHED_TASK **ppTaskList, TaskFilter filter);
int vexaautopower_get_by_id(int32_t id, VEXA_SCHED_TASK *pTask);
int vexaautopower_is_own_id(int32_t id);
int vexaautopower_conf_entry_set(int32_t id, const VEXA_SCHED_TASK *pTask);

// The id of an entry of the power-on (fOff 0) or power-off list, or -1 for
// no entry or one out of range.
int32_t vexaautopower_get_from_psched(const VEXA_POWER_SCHED *pEntry, int fOff);
// The entry and list of a power-task id: false when the id is none.
bool vexaautopower_id_decode(int32_t id, VEXA_POWER_SCHED *pEntry, int *pfOff);
// The attributes a power task takes from its entry: 0, or -1.
int vexaautopower_task_from_psched(const VEXA_POWER_SCHED *pEntry, int fOff, VEXA_SCHED_TASK *pTask);
// The entry of a task: 0, or -1 when the task's time is no time of day.
int vexaautopower_psched_from_task(const VEXA_SCHED_TASK *pTask, VEXA_POWER_SCHED *pEntry);

// Fills a backend's default task, of that name and application name,
// through the row loop of the parameter table (the command stays plain
// text): 0, or -1.
int DefaultTaskFill(VEXA_SCHED_TASK *pTask, const std::string &name, const char *appName);

} // namespace scheduler::internal
