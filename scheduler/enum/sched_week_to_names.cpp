#include <cstring>
#include <string>

#include "vexa/sched_enum.h"
#include "vlibc/log.h"

namespace {

// The text the caller gets, kept until the next call.
char gszWeekNames[VEXA_SCHED_WEEK_TEXT_SIZE];

} // namespace

const char *VEXASchedWeekToNames(const char *szWeek, const char *const *names, int count)
{
    VLIBC_CHECK_ARG(((void *)0) != szWeek, nullptr);
    VLIBC_CHECK_ARG(((void *)0) != names, nullptr);
    VLIBC_CHECK_ARG(0 <= count, nullptr);
    VLIBC_CHECK_ARG(strnlen(szWeek, static_cast<size_t>(count)) == static_cast<size_t>(count), nullptr);

    // Only the first count characters have a name to give; the rest of the
    // string is not looked at.
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (szWeek[i] == '0') {
            continue;
        }
        VLIBC_CHECK_ARG(((void *)0) != names[i], nullptr);
        if (!text.empty()) {
            text += ',';
        }
        text += names[i];
    }
    if (text.size() >= sizeof(gszWeekNames)) {
        VLIBC_ERR(VEXA_SCHED_ENUM_ERR_BUFFER_TOO_SMALL);
        return nullptr;
    }
    std::memcpy(gszWeekNames, text.c_str(), text.size() + 1);
    return gszWeekNames;
}
