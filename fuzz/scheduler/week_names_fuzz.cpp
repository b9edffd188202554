// Day-name lists and week strings as the interface and older task files
// give them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vexa/sched_enum.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const std::string text(reinterpret_cast<const char *>(data), size);

    if (const char *week = VEXASchedNamesToWeek(kDays, text.c_str(), 7)) {
        if (std::strlen(week) != 7 || std::strspn(week, "01") != 7) {
            std::abort();
        }
        // The names of that week give the same week back.
        const std::string copy = week;
        const char *names = VEXASchedWeekToNames(copy.c_str(), kDays, 7);
        if (!names) {
            std::abort();
        }
        const std::string list = names;
        const char *again = VEXASchedNamesToWeek(kDays, list.c_str(), 7);
        if (!again || std::strcmp(again, copy.c_str()) != 0) {
            std::abort();
        }
    }
    const int count = static_cast<int>(std::strlen(text.c_str()) < 7 ? std::strlen(text.c_str()) : 7);
    VEXASchedWeekToNames(text.c_str(), kDays, count);
    return 0;
}
