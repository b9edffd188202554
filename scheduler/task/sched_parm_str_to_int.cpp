// Numbers of the parameter table read from the task file's text. The two
// kinds are read differently on purpose: stored flags and ids have always
// been read leniently ("7x" is 7), while the date and hour fields must be
// whole numbers, since a misread hour would run the task at another time.
#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vexa/sched_task.h"
#include "vlibc/log.h"

int VEXASchedParmStrToInt(const char *str, void *private_data)
{
    VLIBC_CHECK_ARG(NULL != str, -1);
    VLIBC_CHECK_ARG(((void *)0) != private_data, -1);

    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(str, &end, 10);
    // A number beyond 32 bits would be stored as some other number.
    if (errno == ERANGE || value < INT32_MIN || value > INT32_MAX) {
        VLIBC_ERR(VEXA_SCHED_TASK_ERR_BAD_FORMAT);
        return -1;
    }
    const int32_t out = static_cast<int32_t>(value);
    std::memcpy(private_data, &out, sizeof(out));
    return 0;
}

int VEXASchedParmStrToUInt(const char *str, void *private_data)
{
    VLIBC_CHECK_ARG(NULL != str, -1);
    VLIBC_CHECK_ARG(((void *)0) != private_data, -1);

    const char *p = str;
    while (std::isspace(static_cast<unsigned char>(*p))) {
        ++p;
    }
    // strtoull takes "-1" as the largest number: a sign is no unsigned number.
    if (*p == '-') {
        VLIBC_ERR(VEXA_SCHED_TASK_ERR_BAD_FORMAT);
        return -1;
    }
    errno = 0;
    char *end = nullptr;
    const unsigned long long value = std::strtoull(str, &end, 10);
    if (errno == ERANGE || value > UINT32_MAX) {
        VLIBC_ERR(VEXA_SCHED_TASK_ERR_BAD_FORMAT);
        return -1;
    }
    const uint32_t out = static_cast<uint32_t>(value);
    std::memcpy(private_data, &out, sizeof(out));
    if (*end != '\0') {
        VLIBC_ERR(VEXA_SCHED_TASK_ERR_BAD_FORMAT);
        return -1;
    }
    return 0;
}
