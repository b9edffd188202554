// Numbers of the parameter table as the text the task file holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vexa/sched_task.h"
#include "vlibc/log.h"

namespace {

// The field read as T and printed as Wide with the format; 0, or -1 when
// it does not fit.
template <typename T, typename Wide> int Format(const void *private_data, char *str, int cbStr, const char *format)
{
    T value;
    std::memcpy(&value, private_data, sizeof(value));
    const int n = std::snprintf(str, static_cast<size_t>(cbStr), format, static_cast<Wide>(value));
    if (n < 0 || n >= cbStr) {
        VLIBC_ERR(VEXA_SCHED_TASK_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}

} // namespace

int VEXASchedParmIntToStr(const void *private_data, char *str, int cbStr)
{
    VLIBC_CHECK_ARG(NULL != str, -1);
    VLIBC_CHECK_ARG(((void *)0) != private_data, -1);
    VLIBC_CHECK_ARG(0 < cbStr, -1);
    return Format<int32_t, long>(private_data, str, cbStr, "%ld");
}

int VEXASchedParmUIntToStr(const void *private_data, char *str, int cbStr)
{
    VLIBC_CHECK_ARG(NULL != str, -1);
    VLIBC_CHECK_ARG(((void *)0) != private_data, -1);
    VLIBC_CHECK_ARG(0 < cbStr, -1);
    return Format<uint32_t, unsigned long>(private_data, str, cbStr, "%lu");
}
