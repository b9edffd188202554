// The task file held in memory for the saves of one call, and the ids
// its sections use.
#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "backends_int.h"
#include "vlibc/log.h"

namespace scheduler::internal {

// The ids the task file uses, kept as sections are written, and the
// smallest free one (TaskNextFreeId of the same ids).
class TaskFileSession::UsedIds {
public:
    explicit UsedIds(const TaskFileImage &image)
    {
        image.UsedIdsByName(&byName_);
        for (const auto &[name, ids] : byName_) {
            Add(ids);
        }
    }
    // The sections of that name rewritten: they use these ids instead.
    void Replace(const std::string &section, std::vector<int32_t> ids)
    {
        std::vector<int32_t> &now = byName_[section];
        Drop(now);
        Add(ids);
        now = std::move(ids);
    }
    // The smallest id from 1 on that no section uses.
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

    std::map<int32_t, int> count_;
    // Each name's ids, as the sections of that name use them: a write takes
    // the ids of the sections it replaces from here, not from their text.
    std::unordered_map<std::string, std::vector<int32_t>> byName_;
    int32_t hint_ = 1;
};

TaskFileSession::TaskFileSession() = default;
TaskFileSession::~TaskFileSession() = default;

int TaskFileSession::Open()
{
    if (read_) {
        return 0;
    }
    if (TaskImageLoadForWrite(&image_) != 0) {
        return -1;
    }
    used_ = std::make_unique<UsedIds>(image_);
    read_ = true;
    return 0;
}

bool TaskFileSession::Write(const VEXA_SCHED_TASK *pTask)
{
    if (TaskImageSectionWrite(&image_, pTask->id, pTask) < 0) {
        VLIBC_LOG("set task failed. [%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(pTask->id), VLIBC_ERR_ARGS);
        return false;
    }
    const std::string section = std::to_string(pTask->id);
    // Every section of the name is now the task's: it uses the task's id by
    // its name and by its "id" line, which the writer made of it.
    used_->Replace(section, std::vector<int32_t>(2 * image_.CountOf(section), pTask->id));
    changed_ = true;
    return true;
}

int TaskFileSession::Create(VEXA_SCHED_TASK *pTask)
{
    if (Open() != 0) {
        return -1;
    }
    const int32_t id = used_->NextFree();
    if (pTask->name[0] == '\0') {
        std::snprintf(pTask->name, sizeof(pTask->name), "Task %ld", static_cast<long>(id));
    }
    pTask->id = id;
    return Write(pTask) ? 0 : -1;
}

int TaskFileSession::Edit(const VEXA_SCHED_TASK *pTask)
{
    if (Open() != 0) {
        VLIBC_LOG("set task failed. [%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(pTask->id), VLIBC_ERR_ARGS);
        return -1;
    }
    return Write(pTask) ? 0 : -1;
}

TaskFileSession::Outcome TaskFileSession::Commit()
{
    const bool changed = changed_;
    changed_ = false;
    read_ = false;
    used_.reset();
    if (!changed) {
        return Outcome::Written;
    }
    if (image_.Install() != 0) {
        return Outcome::FileFailed;
    }
    return TaskImageCrontabSync(image_) == 0 ? Outcome::Written : Outcome::CrontabFailed;
}

void TaskWriteFailed(TaskFileSession::Outcome outcome, int32_t id)
{
    if (outcome == TaskFileSession::Outcome::FileFailed) {
        VLIBC_LOG("set task failed. [%ld] " VLIBC_ERR_SUFFIX, static_cast<long>(id), VLIBC_ERR_ARGS);
    } else if (outcome == TaskFileSession::Outcome::CrontabFailed) {
        VLIBC_LOG("sync crontab failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
    }
}

} // namespace scheduler::internal
