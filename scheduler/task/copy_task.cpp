// A record copied as its readers see it, without the bytes no reader reads.
#include <cstring>

#include "task_int.h"
#include "vexa/sched_task.h"

void scheduler::CopyTask(VEXA_SCHED_TASK *pTo, const VEXA_SCHED_TASK &from)
{
    using namespace scheduler::internal;
    // The numbers between the texts whole, and each text up to its NUL: a
    // text always ends within its field, and what lies past its end is
    // never read. A whole record is 35 KB, of which a task fills a few
    // hundred bytes.
    const auto *src = reinterpret_cast<const unsigned char *>(&from);
    auto *dst = reinterpret_cast<unsigned char *>(pTo);
    size_t at = 0;
    for (const TaskTextField &f : kTaskTexts) {
        std::memcpy(dst + at, src + at, f.offset - at);
        const size_t n = strnlen(reinterpret_cast<const char *>(src + f.offset), f.size - 1);
        std::memcpy(dst + f.offset, src + f.offset, n);
        dst[f.offset + n] = 0;
        at = f.offset + f.size;
    }
    std::memcpy(dst + at, src + at, sizeof(VEXA_SCHED_TASK) - at);
}
