// The task file: the permanent file "/usr/vexa/etc/scheduled_tasks" and its
// working copy "/tmp/scheduled_tasks", one section per task. Every read
// goes to the working copy; every write builds the new version in memory
// (TaskFileImage) and puts it in place of both files, each by a rename.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backends_int.h"
#include "vlibc/file.h"
#include "vlibc/file_copy.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace scheduler::internal {

namespace {

using OwnedTask = vlibc::Owned<VEXA_SCHED_TASK, VEXASchedTaskFree>;

std::string SectionName(int32_t id)
{
    char name[512];
    std::snprintf(name, sizeof(name), "%ld", static_cast<long>(id));
    return name;
}

} // namespace

bool TaskFromSection(const TaskRowTexts &rows, VEXA_SCHED_TASK *pTask)
{
    if (TaskFromRowTexts(pTask, rows) != 0) {
        VLIBC_LOG("Init task from hash failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return false;
    }
    if (VEXASchedTaskNextTriggerTimeGet(pTask) != 0) {
        VLIBC_LOG("Failed to obtain next trigger time. id:[%ld]. " VLIBC_ERR_SUFFIX, static_cast<long>(pTask->id),
                  VLIBC_ERR_ARGS);
        return false;
    }
    pTask->backend = VEXA_SCHED_BACKEND_VEXASCHEDULE;
    return true;
}

int TaskFileList(const char *szFile, VEXA_SCHED_TASK **pTaskList, TaskFilter filter)
{
    VLIBC_CHECK_ARG(((void *)0) != pTaskList, -1);
    TaskFileImage image;
    if (image.Load(szFile) != 0) {
        return -1;
    }
    VEXA_SCHED_TASK *added = nullptr; // newest first
    int count = 0;
    bool failed = false;
    image.ForEach([&](const std::string &section, const TaskRowTexts &rows) {
        OwnedTask task(static_cast<VEXA_SCHED_TASK *>(std::calloc(1, sizeof(VEXA_SCHED_TASK))));
        if (!task) {
            VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
            VLIBC_LOG("malloc VEXA_SCHED_TASK failed. key:[%s]", section.c_str());
            failed = true;
            return false;
        }
        if (!TaskFromSection(rows, task.get()) || (filter && !filter(task.get()))) {
            return true;
        }
        task->next = added;
        added = task.release();
        ++count;
        return true;
    });
    if (failed || count == 0) {
        VEXASchedTaskListFree(&added);
        return failed ? -1 : 0;
    }
    VEXA_SCHED_TASK **tail = pTaskList;
    while (*tail) {
        tail = &(*tail)->next;
    }
    *tail = added;
    return count;
}

int vexaschedule_list(VEXA_SCHED_TASK **pTaskList, TaskFilter filter)
{
    VLIBC_CHECK_ARG(((void *)0) != pTaskList, -1);
    return TaskFileList(kTaskWorkCopy, pTaskList, filter);
}

int TaskImageGetById(const TaskFileImage &image, int32_t id, VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    // A task that is not found reads as not existing.
    pTask->state = VEXA_SCHED_STATE_NOT_EXISTED;
    pTask->backend = VEXA_SCHED_BACKEND_VEXASCHEDULE;
    if (!image.Exists()) {
        return 0;
    }
    TaskRowTexts rows;
    if (image.RowsOf(SectionName(id), &rows) == 0) {
        return 0;
    }
    if (TaskFromRowTexts(pTask, rows) != 0) {
        VLIBC_LOG("Init task from hash failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    if (VEXASchedTaskNextTriggerTimeGet(pTask) != 0) {
        VLIBC_LOG("Failed to obtain next trigger time. id:[%ld]. " VLIBC_ERR_SUFFIX, static_cast<long>(id),
                  VLIBC_ERR_ARGS);
        return -1;
    }
    return 1;
}

int vexaschedule_get_by_id(int32_t id, VEXA_SCHED_TASK *pTask)
{
    VLIBC_CHECK_ARG(((void *)0) != pTask, -1);
    TaskFileImage image;
    if (image.Load() != 0) {
        pTask->state = VEXA_SCHED_STATE_NOT_EXISTED;
        pTask->backend = VEXA_SCHED_BACKEND_VEXASCHEDULE;
        VLIBC_LOG("Get section [%s] from [%s] failed. " VLIBC_ERR_SUFFIX, SectionName(id).c_str(), kTaskWorkCopy,
                  VLIBC_ERR_ARGS);
        return -1;
    }
    return TaskImageGetById(image, id, pTask);
}

int TaskFileUsedIds(const char *szFile, std::vector<int32_t> *pIds)
{
    TaskFileImage image;
    if (image.Load(szFile) != 0) {
        return -1;
    }
    image.UsedIds(pIds);
    return 0;
}

int32_t TaskNextFreeId(std::vector<int32_t> ids)
{
    // An id below 0 is no stored task's (-1 marks a new task): it leaves
    // the count from 1 alone rather than giving a negative id.
    ids.erase(std::remove_if(ids.begin(), ids.end(), [](int32_t id) { return id < 0; }), ids.end());
    if (ids.empty()) {
        return 1;
    }
    std::qsort(ids.data(), ids.size(), sizeof(int32_t), VEXASchedIDCompare);
    if (ids.front() >= 2) {
        return 1;
    }
    if (ids.size() == 1) {
        return ids.front() + 1;
    }
    for (size_t i = 1; i < ids.size(); ++i) {
        if (static_cast<int64_t>(ids[i]) - ids[i - 1] > 1) {
            return ids[i - 1] + 1;
        }
    }
    return ids.back() + 1;
}

int vexaschedule_next_id_get(int32_t *pID)
{
    VLIBC_CHECK_ARG(((void *)0) != pID, -1);
    std::vector<int32_t> ids;
    if (TaskFileUsedIds(kTaskWorkCopy, &ids) != 0) {
        VLIBC_LOG("Alloc id slot failed. num:[%d] " VLIBC_ERR_SUFFIX, static_cast<int>(ids.size()), VLIBC_ERR_ARGS);
        return -1;
    }
    *pID = TaskNextFreeId(std::move(ids));
    return 0;
}

int TaskWorkCopyRestore()
{
    if (VLIBCFileIsRegFile(kTaskWorkCopy) == 1 || VLIBCFileIsRegFile(kTaskFile) != 1) {
        return 0;
    }
    // A copy made through the one rewrite, so that no reader sees it half
    // written; the working copy is readable by all, as every write leaves it.
    if (vlibc::CopyFile(kTaskFile, kTaskWorkCopy, vlibc::CopyMode::Plain, VLIBC_HERE) != 0 ||
        chmod(kTaskWorkCopy, 0644) != 0) {
        VLIBC_LOG("Copy sched conf failed. [%s] -> [%s] " VLIBC_ERR_SUFFIX, kTaskFile, kTaskWorkCopy, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

int TaskImageSectionWrite(TaskFileImage *pImage, int32_t id, const VEXA_SCHED_TASK *pTask)
{
    const std::string section = SectionName(id);
    // The lines a hash of the task would give the section writer, made
    // without the hash: a batch writes hundreds of sections. Each is one
    // the writer stores: the keys are the table's, and no value holds a
    // line break (the command is Base64).
    std::string text;
    if (TaskSectionText(pTask, section, &text) != 0) {
        VLIBC_LOG("Init hash from task failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    // The text becomes the section's piece of the file in memory, without a
    // copy: a new task's section is added, a stored one's replaced.
    if (pImage->CountOf(section) == 0) {
        pImage->AddText(section, std::move(text));
    } else {
        pImage->SetText(section, std::move(text));
    }
    return 1;
}

int TaskImageLoadForWrite(TaskFileImage *pImage)
{
    // A write starts from the stored tasks, never from an empty file while
    // the working copy is gone.
    if (TaskWorkCopyRestore() != 0) {
        return -1;
    }
    if (pImage->Load() != 0) {
        VLIBC_LOG("Copy sched conf failed. [%s] -> [%s] " VLIBC_ERR_SUFFIX, kTaskWorkCopy, "memory", VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}

int vexaschedule_section_write(int32_t id, const VEXA_SCHED_TASK *pTask)
{
    TaskFileImage image;
    if (TaskImageLoadForWrite(&image) != 0) {
        return -1;
    }
    if (pTask) {
        if (TaskImageSectionWrite(&image, id, pTask) < 0) {
            return -1;
        }
    } else if (!image.Exists() || image.Remove(SectionName(id).c_str()) == 0) {
        return 0;
    }
    return image.Install() == 0 ? 1 : -1;
}

} // namespace scheduler::internal

int VEXASchedIDCompare(const void *pID1, const void *pID2)
{
    const int32_t a = *static_cast<const int32_t *>(pID1);
    const int32_t b = *static_cast<const int32_t *>(pID2);
    return a < b ? -1 : (a > b ? 1 : 0);
}
