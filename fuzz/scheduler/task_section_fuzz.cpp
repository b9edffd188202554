// Task files as older releases and hand edits left them: every section read
// as a task, which then has to survive its own round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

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

void ReadSection(const std::string &path, const char *name)
{
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    if (!hash || VLIBCFileGetSection(path.c_str(), name, hash.ptr()) < 0) {
        return;
    }
    Task defaults = NewTask();
    scheduler::internal::TaskFromHashRows(defaults.get(), hash.get());

    Task task = NewTask();
    if (VEXASchedTaskFromHash(task.get(), hash.get()) != 0) {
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
    for (int i = 0; i < names.get()->count && i < 8; ++i) {
        const std::string name = VLIBCSzListGet(names.get(), i);
        ReadSection(path, name.c_str());
    }
    return 0;
}
