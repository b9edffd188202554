// Task files as older releases and hand edits left them: every section read
// as a task, which then has to survive its own round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "backends/backends_int.h"
#include "fuzz/fuzz_scratch.h"
#include "task/task_int.h"
#include "vexa/sched_task.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace {

struct TaskFree {
    void operator()(VEXA_SCHED_TASK *p) const { VEXASchedTaskFree(p); }
};
using Task = std::unique_ptr<VEXA_SCHED_TASK, TaskFree>;

Task NewTask()
{
    return Task(static_cast<VEXA_SCHED_TASK *>(std::calloc(1, sizeof(VEXA_SCHED_TASK))));
}

// Every field the task file stores, and the record's other numbers.
bool SameTask(const VEXA_SCHED_TASK &a, const VEXA_SCHED_TASK &b)
{
    const auto same = [](const char *x, const char *y) { return std::strcmp(x, y) == 0; };
    return a.id == b.id && a.backend == b.backend && a.owner == b.owner && a.state == b.state && a.type == b.type &&
           a.startYear == b.startYear && a.startMonth == b.startMonth && a.startDay == b.startDay &&
           a.runHour == b.runHour && a.runMin == b.runMin && a.repeatHour == b.repeatHour &&
           a.lastWorkHour == b.lastWorkHour && a.simpleEditForm == b.simpleEditForm && a.listable == b.listable &&
           a.canEditName == b.canEditName && a.canEditOwner == b.canEditOwner &&
           a.canRunAppSameTime == b.canRunAppSameTime && a.canRunTaskSameTime == b.canRunTaskSameTime &&
           a.canRunFromUI == b.canRunFromUI && a.canDeleteFromUI == b.canDeleteFromUI &&
           a.canEditFromUI == b.canEditFromUI && same(a.name, b.name) && same(a.week, b.week) &&
           same(a.editDialog, b.editDialog) && same(a.editForm, b.editForm) && same(a.app, b.app) &&
           same(a.appName, b.appName) && same(a.appArgs, b.appArgs) && same(a.action, b.action) && same(a.cmd, b.cmd);
}

void ReadSection(const std::string &path, const scheduler::internal::TaskFileImage &image, const char *name)
{
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    if (!hash || VLIBCFileGetSection(path.c_str(), name, hash.ptr()) < 0) {
        return;
    }
    Task defaults = NewTask();
    scheduler::internal::TaskFromHashRows(defaults.get(), hash.get());

    // The scheduler reads its sections from the file held in memory, by
    // the section's own pairs: the same task, or the same failure, as from
    // the hash of the section.
    Task task = NewTask();
    const int fromHash = VEXASchedTaskFromHash(task.get(), hash.get());
    scheduler::internal::TaskRowTexts rows;
    image.RowsOf(name, &rows);
    Task fromPairs = NewTask();
    if ((scheduler::internal::TaskFromRowTexts(fromPairs.get(), rows) == 0) != (fromHash == 0) ||
        (fromHash == 0 && !SameTask(*task, *fromPairs))) {
        std::abort();
    }
    if (fromHash != 0) {
        return;
    }
    VEXASchedTaskNextTriggerTimeGet(task.get());
    // A task that was read can always be written and read back.
    vlibc::OwnedHash again(VLIBCSzHashAlloc(1024));
    Task back = NewTask();
    if (VEXASchedTaskToHash(again.ptr(), task.get()) != 0 || VEXASchedTaskFromHash(back.get(), again.get()) != 0) {
        std::abort();
    }
    if (back->id != task->id || back->state != task->state || back->type != task->type ||
        back->runHour != task->runHour || back->runMin != task->runMin || back->startYear != task->startYear ||
        std::strcmp(back->cmd, task->cmd) != 0) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz::InputFile(data, size);
    vlibc::OwnedList names(VLIBCSzListAlloc(1024));
    if (!names || VLIBCFileEnumSection(path.c_str(), names.ptr()) <= 0) {
        return 0;
    }
    scheduler::internal::TaskFileImage image;
    if (image.Load(path.c_str()) != 0) {
        std::abort();
    }
    for (int i = 0; i < names.get()->count && i < 8; ++i) {
        const std::string name = VLIBCSzListGet(names.get(), i);
        ReadSection(path, image, name.c_str());
    }
    return 0;
}
