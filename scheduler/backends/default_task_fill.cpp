#include "backends_int.h"
#include "task/task_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"

namespace scheduler::internal {

int DefaultTaskFill(VEXA_SCHED_TASK *pTask, const std::vector<std::pair<const char *, std::string>> &pairs)
{
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    if (!hash) {
        VLIBC_ERR(VLIBC_ERR_OUT_OF_MEMORY);
        VLIBC_LOG("Alloc hash failed. " VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    for (const auto &[key, value] : pairs) {
        if (VLIBCSzHashSetValue(hash.ptr(), key, value.c_str()) < 0) {
            return -1;
        }
    }
    return TaskFromHashRows(pTask, hash.get());
}

} // namespace scheduler::internal
