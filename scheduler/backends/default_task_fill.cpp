/*
 * Builds a backend's default task by putting text pairs into a hash and sending them through the
 * row loop that fills a task from such a hash. The backends supply just the name and the
 * application name.
 */
#include "backends_int.h"
#include "task/task_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace scheduler::internal {

int DefaultTaskFill(VEXA_SCHED_TASK *pTask, const std::string &name, const char *appName)
{
    // Every other stored key takes its row default; the start date is
    // 0-0-0, not the row default.
    const std::pair<const char *, std::string> pairs[] = {
        {"id", "-1"},         {"name", name},       {"run hour", "0"}, {"run min", "0"},      {"start year", "0"},
        {"start month", "0"}, {"start day", "0"},   {"app", ""},       {"app name", appName}, {"action", ""},
        {"cmd", ""},          {"state", "enabled"}, {"type", "daily"},
    };
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    if (!hash) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        VLIBC_LOG("Alloc hash failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    // The first pair that cannot be stored ends the fill before the task is touched.
    for (const auto &[key, value] : pairs) {
        if (VLIBCSzHashSetValue(hash.ptr(), key, value.c_str()) < 0) {
            return -1;
        }
    }
    return TaskFromHashRows(pTask, hash.get());
}

} // namespace scheduler::internal
