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

// The pair count and the pairs of two hashes are the same.
bool SameHash(const VLIBC_SZ_HASH *a, const VLIBC_SZ_HASH *b)
{
    if (VLIBCSzHashPairNum(a) != VLIBCSzHashPairNum(b)) {
        return false;
    }
    vlibc::OwnedList keys(VLIBCSzListAlloc(0));
    if (!keys || VLIBCSzHashEnumKey(a, keys.ptr()) < 0) {
        return false;
    }
    for (int i = 0; i < keys.get()->count; ++i) {
        const char *key = VLIBCSzListGet(keys.get(), i);
        const char *other = VLIBCSzHashGetValue(b, key);
        if (!other || std::strcmp(other, VLIBCSzHashGetValue(a, key)) != 0) {
            return false;
        }
    }
    return true;
}

void ReadSection(const std::string &path, const scheduler::internal::TaskFileImage &image, const char *name)
{
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    if (!hash || VLIBCFileGetSection(path.c_str(), name, hash.ptr()) < 0) {
        return;
    }
    // The scheduler reads its sections from the file held in memory.
    vlibc::OwnedHash inMemory(VLIBCSzHashAlloc(1024));
    if (!inMemory || image.Get(name, inMemory.ptr()) < 0 || !SameHash(hash.get(), inMemory.get())) {
        std::abort();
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
