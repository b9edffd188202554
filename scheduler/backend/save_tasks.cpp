// Many tasks saved in one call, each as VEXASchedTaskSave saves it, with
// one rewrite of the task file and one of the crontab. Ordinary tasks are
// created and edited in the task file held in memory; once all are in it,
// it is written to both files and the crontab is made from it, and only
// then do the POST stages of the plug-ins run, with each task's result.
// A task of another backend (a power schedule) is saved in its place,
// after the ordinary tasks before it have been written, so that every file
// ends as the saves one after the other leave it; so is a task saved again
// after the batch changed it, once that change is written. When the task
// file cannot be written, each task is left as its own failed save leaves
// it: its id, its plug-in runs and its failure lines with its own error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "backend_int.h"
#include "backends/backends_int.h"
#include "vlibc/error_state.h"
#include "vexa/plugin.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

namespace {

// The error state at a task's failure, so that the task's failure lines
// report its own error however many tasks fail after it.
struct ErrorMark {
    int code = 0;
    const char *file = nullptr;
    int line = 0;
    static ErrorMark Now() { return {VLIBCErrorCodeGet(), VLIBCErrorFileGet(), VLIBCErrorLineGet()}; }
    void Restore() const { VLIBCErrorSet(code, file, line); }
};

constexpr int32_t kNoneRead = -2;

struct TaskFree {
    void operator()(VEXA_SCHED_TASK *p) const { VEXASchedTaskFree(p); }
};

// One ordinary task of the batch on its way.
struct Pending {
    // The record the plug-ins and the caller see at the end: the caller's,
    // a copy of a lent record, or none (a lent record that nothing reads
    // after the write).
    VEXA_SCHED_TASK *task = nullptr;
    std::unique_ptr<VEXA_SCHED_TASK, TaskFree> copy;
    int32_t id = VEXA_SCHED_TASK_NEW_ID; // the task's id as written
    size_t index = 0;                    // in the caller's spans
    bool created = false;                // saved as new (id -1 when given)
    bool named = false;                  // created without a name: named after its id
    bool written = false;                // its section is in the image
    bool failed = false;                 // failed before the write (logged)
    bool skipped = false;                // failed before any plug-in (nothing left)
    bool plugins = true;                 // its action's plug-ins run
    // The id of the stored task that the caller read from the file before
    // the batch, and found readable (none: -2).
    int32_t readBefore = kNoneRead;
    ErrorMark error;                     // of its failure
    TaskEditStage edit;                  // an edit's stored task and plug-ins
};

// The ids the task file uses, kept as sections are written, and the
// smallest free one (TaskNextFreeId of the same ids).
class UsedIds {
public:
    explicit UsedIds(const TaskFileImage &image)
    {
        image.UsedIdsByName(&byName_);
        for (const auto &[name, ids] : byName_) {
            Add(ids);
        }
    }
    // The ids that the sections of that name use now.
    std::vector<int32_t> Of(const std::string &section) const
    {
        const auto it = byName_.find(section);
        return it == byName_.end() ? std::vector<int32_t>{} : it->second;
    }
    // The sections of that name rewritten: they use these ids instead.
    void Replace(const std::string &section, std::vector<int32_t> ids)
    {
        std::vector<int32_t> &now = byName_[section];
        Drop(now);
        Add(ids);
        now = std::move(ids);
    }
    void Add(const std::vector<int32_t> &ids)
    {
        for (int32_t id : ids) {
            ++count_[id];
        }
    }
    void Drop(const std::vector<int32_t> &ids)
    {
        for (int32_t id : ids) {
            if (--count_[id] == 0) {
                count_.erase(id);
                if (id >= 1 && id < hint_) {
                    hint_ = id;
                }
            }
        }
    }
    // The smallest id from 1 on that no section uses: what TaskNextFreeId
    // gives for these ids.
    int32_t NextFree()
    {
        int64_t id = hint_;
        for (auto it = count_.lower_bound(hint_); it != count_.end() && it->first == id; ++it) {
            ++id;
        }
        if (id > INT32_MAX) {
            std::vector<int32_t> all;
            for (const auto &[used, n] : count_) {
                all.insert(all.end(), static_cast<size_t>(n), used);
            }
            return TaskNextFreeId(std::move(all));
        }
        hint_ = static_cast<int32_t>(id);
        return hint_;
    }

private:
    std::map<int32_t, int> count_;
    // Each name's ids, as the sections of that name use them: a write takes
    // the ids of the sections it replaces from here, not from their text.
    std::unordered_map<std::string, std::vector<int32_t>> byName_;
    int32_t hint_ = 1;
};

// The ordinary tasks of the batch between two writes.
class Batch {
public:
    Batch(std::span<int> results, std::span<int32_t> ids, const std::function<TaskFileImage *()> &borrow)
        : results_(results), ids_(ids), borrow_(borrow)
    {
    }

    // The image of the working copy, read once (or the caller's, once):
    // 0, or -1.
    int Load()
    {
        if (loaded_) {
            return 0;
        }
        crontab_.clear();
        if (borrow_) {
            TaskFileImage *lent = borrow_();
            borrow_ = nullptr;
            if (lent) {
                image_ = lent;
                loaded_ = true;
                return 0;
            }
        }
        image_ = &own_;
        if (own_.Load() != 0) {
            return -1;
        }
        loaded_ = true;
        return 0;
    }

    // Saves the task into the image. A lent record is the caller's only
    // until the next task: what the plug-ins see of it at the end is a copy,
    // made only where plug-ins run.
    void Save(size_t index, VEXA_SCHED_TASK *task, bool lent, int32_t readBefore)
    {
        Pending p;
        p.index = index;
        p.readBefore = readBefore;
        p.created = task->id == VEXA_SCHED_TASK_NEW_ID;
        p.plugins = !NoPlugins(p.created ? VEXA_SCHED_PLUGIN_CREATE : VEXA_SCHED_PLUGIN_EDIT);
        if (lent && p.plugins) {
            p.copy.reset(static_cast<VEXA_SCHED_TASK *>(std::malloc(sizeof(VEXA_SCHED_TASK))));
            if (!p.copy) {
                VLIBC_ERR(VEXA_SCHED_BACKEND_ERR_OUT_OF_MEMORY);
                p.failed = p.skipped = true;
                p.id = task->id;
                p.error = ErrorMark::Now();
                pending_.push_back(std::move(p));
                return;
            }
            scheduler::CopyTask(p.copy.get(), *task);
            task = p.copy.get();
        }
        p.task = task;
        if (p.created) {
            Create(p);
        } else {
            Edit(p);
        }
        p.id = task->id;
        if (lent && !p.copy) {
            p.task = nullptr;
        }
        if (p.failed) {
            p.error = ErrorMark::Now();
        }
        pending_.push_back(std::move(p));
    }

    // A task whose section the tasks since the last write changed: its own
    // save would read it from the file as their saves left it, which only
    // their write tells (a failed one leaves the file as it was).
    bool Changed(int32_t id) const { return changed_.count(id) != 0; }

    // Writes what the tasks so far changed, then ends each of them: its
    // result, its log lines and its POST stage.
    void Flush()
    {
        bool anyWritten = false;
        for (const Pending &p : pending_) {
            anyWritten = anyWritten || p.written;
        }
        bool fileFailed = false, syncFailed = false;
        if (anyWritten) {
            fileFailed = image_->Install() != 0;
            syncFailed = !fileFailed && TaskImageCrontabSync(*image_, &crontab_) != 0;
        }
        const ErrorMark writeError = ErrorMark::Now();
        if (fileFailed) {
            // Nothing of these tasks reached the file: each new one has
            // what its own save would have given it, the free id of the
            // file as it stands (and the name after that id).
            for (Pending &p : pending_) {
                if (p.created && p.written) {
                    p.id = groupFreeId_;
                    if (p.task) {
                        p.task->id = groupFreeId_;
                        if (p.named) {
                            std::snprintf(p.task->name, sizeof(p.task->name), "Task %ld",
                                          static_cast<long>(groupFreeId_));
                        }
                    }
                }
            }
        }
        const int position = BackendPosition(VEXA_SCHED_BACKEND_VEXASCHEDULE);
        for (Pending &p : pending_) {
            int result = 0;
            if (p.failed || (p.written && (fileFailed || syncFailed))) {
                result = -1;
            }
            if (result < 0) {
                (p.failed ? p.error : writeError).Restore();
            }
            if (p.written && fileFailed) {
                VLIBC_LOG("set task failed. [%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(p.id), VLIBC_ERR_ARGS);
            } else if (p.written && syncFailed) {
                VLIBC_LOG("sync crontab failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            }
            if (!p.skipped) {
                if (result < 0 && (p.created || p.edit.opened)) {
                    BackendCallFailed(p.created ? BackendAction::Create : BackendAction::Edit, position, p.id);
                }
                if (!p.plugins) {
                    // No handle of the action has a script: its stages run nothing.
                } else if (p.created) {
                    TaskCreatePost(p.task, result);
                } else {
                    TaskEditEnd(&p.edit, result);
                }
            }
            if (result < 0) {
                TaskSaveFailed(p.id, p.created);
            }
            results_[p.index] = result;
            if (!ids_.empty()) {
                ids_[p.index] = p.id;
            }
        }
        pending_.clear();
        changed_.clear();
        groupFreeId_ = 0;
        if (fileFailed) {
            // What was not written is read again for the tasks after these.
            loaded_ = writable_ = false;
            used_.reset();
        }
    }

private:
    // Whether the plug-ins of the action have no script folder: looked at
    // once for the batch, so that hundreds of saves do not each open a
    // handle that finds nothing.
    bool NoPlugins(const char *szAction)
    {
        std::optional<bool> &none =
            std::strcmp(szAction, VEXA_SCHED_PLUGIN_CREATE) == 0 ? noCreatePlugins_ : noEditPlugins_;
        if (!none) {
            none = services::PluginEventHasNoFolder(VEXA_SCHED_PLUGIN_TYPE, szAction);
        }
        return *none;
    }

    // A record for the stored task of an edit without plug-ins, which only
    // has to be read.
    VEXA_SCHED_TASK *Stored()
    {
        if (!stored_) {
            stored_.reset(static_cast<VEXA_SCHED_TASK *>(std::malloc(sizeof(VEXA_SCHED_TASK))));
        }
        return stored_.get();
    }

    // The section written into the image, and the ids the file uses
    // brought up to date: false when it cannot be written (logged).
    bool Write(VEXA_SCHED_TASK *task)
    {
        if (!Writable()) {
            return false;
        }
        if (!used_) {
            used_ = std::make_unique<UsedIds>(*image_);
        }
        GroupStart();
        const std::string section = std::to_string(task->id);
        if (TaskImageSectionWrite(image_, task->id, task) < 0) {
            return false;
        }
        // What the crontab takes of the section, known now from the task:
        // the sync after the write need not read it back.
        CrontabTask known;
        if (CrontabTaskOf(*task, &known)) {
            crontab_[section] = known;
        } else {
            crontab_.erase(section);
        }
        // Every section of the name is now the task's: it uses the task's id
        // by its name and by its "id" line, which the writer made of it.
        used_->Replace(section, std::vector<int32_t>(2 * image_->CountOf(section), task->id));
        changed_.insert(task->id);
        written_.insert(task->id);
        return true;
    }

    // The free id of the file as the tasks since the last write found it,
    // taken before the first of them changes the image.
    void GroupStart()
    {
        if (groupFreeId_ == 0) {
            groupFreeId_ = used_->NextFree();
        }
    }

    // As every write starts: from the permanent file's tasks when the
    // working copy is gone (then read again). False when that fails.
    bool Writable()
    {
        if (writable_) {
            return true;
        }
        if (!image_->Exists()) {
            // Read for the write into the batch's own image, never into
            // one it was lent.
            image_ = &own_;
            crontab_.clear();
            if (TaskImageLoadForWrite(&own_) != 0) {
                return false;
            }
            used_.reset();
        }
        writable_ = true;
        return true;
    }

    void Create(Pending &p)
    {
        if (VEXASchedBackendInit() != 0) {
            VLIBC_LOG("Init backend failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            p.failed = p.skipped = true;
            return;
        }
        if (!Writable()) {
            p.failed = true;
            return;
        }
        if (!used_) {
            used_ = std::make_unique<UsedIds>(*image_);
        }
        GroupStart();
        const int32_t id = used_->NextFree();
        p.named = p.task->name[0] == '\0';
        if (p.named) {
            std::snprintf(p.task->name, sizeof(p.task->name), "Task %ld", static_cast<long>(id));
        }
        p.task->id = id;
        if (!Write(p.task)) {
            VLIBC_LOG("set task failed. [%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(id), VLIBC_ERR_ARGS);
            p.failed = true;
            return;
        }
        p.written = true;
    }

    void Edit(Pending &p)
    {
        // Without a plug-in the stored task is read only to learn that it
        // reads: a task the caller read from the same bytes, which the batch
        // has not written since, does.
        if (!p.plugins && p.readBefore == p.task->id && written_.count(p.task->id) == 0) {
            p.edit.opened = true;
            if (!Write(p.task)) {
                VLIBC_LOG("set task failed. [%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(p.task->id), VLIBC_ERR_ARGS);
                p.failed = true;
                return;
            }
            p.written = true;
            return;
        }
        VEXA_SCHED_TASK *stored = p.plugins ? nullptr : Stored();
        if (!p.plugins && !stored) {
            VLIBC_ERR(VEXA_SCHED_BACKEND_ERR_OUT_OF_MEMORY);
            p.failed = p.skipped = true;
            return;
        }
        if (!TaskEditBegin(p.task, image_, &p.edit, stored)) {
            p.failed = p.skipped = true;
            return;
        }
        // With no script to see the stored task, it need not be kept until
        // the POST stage.
        const PVEXA_PLUGIN plugin = p.edit.ctx.pPlugin;
        if (p.plugins && plugin && plugin->pScriptList && plugin->pScriptList->count == 0) {
            p.edit.ctx.pOrgTask = nullptr;
            VEXASchedTaskFree(p.edit.stored);
            p.edit.stored = nullptr;
        }
        if (!p.edit.opened) {
            p.failed = true;
            return;
        }
        if (!Write(p.task)) {
            VLIBC_LOG("set task failed. [%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(p.task->id), VLIBC_ERR_ARGS);
            p.failed = true;
            return;
        }
        p.written = true;
    }

    std::span<int> results_;
    std::span<int32_t> ids_;
    std::optional<bool> noCreatePlugins_, noEditPlugins_;
    std::unique_ptr<VEXA_SCHED_TASK, TaskFree> stored_;
    std::function<TaskFileImage *()> borrow_;
    TaskFileImage own_;
    TaskFileImage *image_ = &own_; // own_, or the caller's image lent to the batch
    bool loaded_ = false;
    bool writable_ = false;
    std::unique_ptr<UsedIds> used_;
    int32_t groupFreeId_ = 0; // 0 until GroupStart (a free id is 1 or more)
    std::vector<Pending> pending_;
    std::unordered_set<int32_t> changed_; // the sections written since the last write
    std::unordered_set<int32_t> written_; // every section the batch wrote
    // The crontab's part of the sections written into the image as it is
    // now, by section name (none for a section that must be read back).
    std::unordered_map<std::string, CrontabTask> crontab_;
};

// The batch of count tasks, each handed over by next (false: left out):
// the caller's own records, or each time the one lent record.
int RunBatch(size_t count, bool lent,
             const std::function<bool(size_t index, VEXA_SCHED_TASK **ppTask, int32_t *pReadBefore)> &next,
             std::span<int> results, std::span<int32_t> ids, const std::function<TaskFileImage *()> &borrow = nullptr)
{
    Batch batch(results, ids, borrow);
    for (size_t i = 0; i < count; ++i) {
        VEXA_SCHED_TASK *task = nullptr;
        int32_t readBefore = kNoneRead;
        if (!next(i, &task, &readBefore)) {
            continue;
        }
        if (task && task->backend == VEXA_SCHED_BACKEND_VEXASCHEDULE) {
            // A task saved again after the batch changed it: what it reads
            // as stored (and hands its plug-ins) depends on whether that
            // change reached the file, so the change is written first.
            if (task->id != VEXA_SCHED_TASK_NEW_ID && batch.Changed(task->id)) {
                batch.Flush();
            }
            if (batch.Load() == 0) {
                batch.Save(i, task, lent, readBefore);
                continue;
            }
        }
        // Any other task is saved on its own, after what came before it:
        // another backend writes files of its own and the crontab too, and
        // without the working copy in memory each save reads it itself.
        batch.Flush();
        results[i] = VEXASchedTaskSave(task) == 0 ? 0 : -1;
        if (!ids.empty()) {
            ids[i] = task ? task->id : VEXA_SCHED_TASK_NEW_ID;
        }
    }
    batch.Flush();
    int ret = 0;
    for (size_t i = 0; i < count; ++i) {
        ret = results[i] != 0 ? -1 : ret;
    }
    return ret;
}

} // namespace

namespace scheduler {

int SaveTasks(std::span<VEXA_SCHED_TASK *const> tasks, std::span<int> results)
{
    VLIBC_CHECK_ARG(results.size() >= tasks.size(), -1);
    return RunBatch(
        tasks.size(), false,
        [&](size_t i, VEXA_SCHED_TASK **ppTask, int32_t *) {
            *ppTask = tasks[i];
            return true;
        },
        results, {});
}

int SaveTasks(size_t count, VEXA_SCHED_TASK *pTask,
              const std::function<bool(size_t index, VEXA_SCHED_TASK *pTask)> &make, std::span<int> results,
              std::span<int32_t> ids)
{
    return internal::SaveLentTasks(
        count, pTask, [&](size_t i, VEXA_SCHED_TASK *task, int32_t *) { return make(i, task); }, results, ids);
}

namespace internal {

int SaveLentTasks(size_t count, VEXA_SCHED_TASK *pTask,
                  const std::function<bool(size_t index, VEXA_SCHED_TASK *pTask, int32_t *pReadBefore)> &make,
                  std::span<int> results, std::span<int32_t> ids, const std::function<TaskFileImage *()> &borrow)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    VLIBC_CHECK_ARG(results.size() >= count && ids.size() >= count, -1);
    return RunBatch(
        count, true,
        [&](size_t i, VEXA_SCHED_TASK **ppTask, int32_t *pReadBefore) {
            *ppTask = pTask;
            if (!make(i, pTask, pReadBefore)) {
                ids[i] = VEXA_SCHED_TASK_NEW_ID;
                results[i] = -1;
                return false;
            }
            return true;
        },
        results, ids, borrow);
}

} // namespace internal

} // namespace scheduler
