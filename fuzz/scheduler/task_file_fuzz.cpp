// Task files as older releases and hand edits left them: the listing of
// every task, the ids a new task must not take, and the crontab line of
// each task listed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "backends/backends_int.h"
#include "fuzz/fuzz_scratch.h"
#include "vexa/sched_task.h"

using namespace scheduler::internal;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = fuzz::InputFile(data, size);
    VEXA_SCHED_TASK *list = nullptr;
    const int count = TaskFileList(path.c_str(), &list, nullptr);
    std::vector<int32_t> used;
    if (TaskFileUsedIds(path.c_str(), &used) == 0) {
        // The free id is never one a task of the file carries.
        const int32_t next = TaskNextFreeId(used);
        if (next < 1 || std::find(used.begin(), used.end(), next) != used.end()) {
            std::abort();
        }
        for (const VEXA_SCHED_TASK *t = list; t; t = t->next) {
            if (t->id == next) {
                std::abort();
            }
        }
    }
    int listed = 0;
    for (const VEXA_SCHED_TASK *t = list; t; t = t->next, ++listed) {
        // One line, of the crontab's eight fields.
        const std::string line = TaskCrontabLine(*t);
        if (line.find('\n') != std::string::npos ||
            (!line.empty() && std::count(line.begin(), line.end(), '\t') != 6)) {
            std::abort();
        }
    }
    if (count >= 0 && listed != count) {
        std::abort();
    }
    VEXASchedTaskListFree(&list);
    return 0;
}
