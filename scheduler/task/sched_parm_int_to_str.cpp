// Numbers of the parameter table as the text the task file holds.
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vexa/sched_task.h"
#include "vlibc/log.h"

namespace {

// The field read as T and written in decimal, as snprintf with "%ld" or
// "%lu" writes it (cut to the buffer when it does not fit); 0, or -1 when
// it does not fit.
template <typename T> int Format(const void *private_data, char *str, int cbStr)
{
    T value;
    std::memcpy(&value, private_data, sizeof(value));
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof(digits), value);
    const size_t n = static_cast<size_t>(end - digits);
    const size_t kept = std::min(n, static_cast<size_t>(cbStr) - 1);
    std::memcpy(str, digits, kept);
    str[kept] = '\0';
    if (n >= static_cast<size_t>(cbStr)) {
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
    return Format<int32_t>(private_data, str, cbStr);
}

int VEXASchedParmUIntToStr(const void *private_data, char *str, int cbStr)
{
    VLIBC_CHECK_ARG(NULL != str, -1);
    VLIBC_CHECK_ARG(((void *)0) != private_data, -1);
    VLIBC_CHECK_ARG(0 < cbStr, -1);
    return Format<uint32_t>(private_data, str, cbStr);
}
