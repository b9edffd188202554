// Numbers of the parameter table as the text the task file holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "vexa/sched_task.h"
#include "vlibc/log.h"

int VEXASchedParmIntToStr(const void *private_data, char *str, int cbStr)
{
    VLIBC_CHECK_ARG(NULL != str, -1);
    VLIBC_CHECK_ARG(((void *)0) != private_data, -1);
    VLIBC_CHECK_ARG(0 < cbStr, -1);

    int32_t value;
    std::memcpy(&value, private_data, sizeof(value));
    const int n = std::snprintf(str, static_cast<size_t>(cbStr), "%ld", static_cast<long>(value));
    if (n < 0 || n >= cbStr) {
        VLIBC_ERR(VEXA_SCHED_TASK_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}

int VEXASchedParmUIntToStr(const void *private_data, char *str, int cbStr)
{
    VLIBC_CHECK_ARG(NULL != str, -1);
    VLIBC_CHECK_ARG(((void *)0) != private_data, -1);
    VLIBC_CHECK_ARG(0 < cbStr, -1);

    uint32_t value;
    std::memcpy(&value, private_data, sizeof(value));
    const int n = std::snprintf(str, static_cast<size_t>(cbStr), "%lu", static_cast<unsigned long>(value));
    if (n < 0 || n >= cbStr) {
        VLIBC_ERR(VEXA_SCHED_TASK_ERR_BUFFER_TOO_SMALL);
        return -1;
    }
    return 0;
}
