// Date and time texts as the interface and older task files give them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vexa/sched_date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    VEXA_SCHED_DATE date{};
    if (VEXASchedDateParse(text.c_str(), &date) == 0) {
        if (date.year > 9999 || date.month > 99 || date.day > 99999) {
            std::abort();
        }
        VEXASchedDateNormalize(&date);
    }
    if (VEXASchedTimeParse(text.c_str(), &date) == 0) {
        if (date.hour > 99 || date.minute > 999) {
            std::abort();
        }
    }
    return 0;
}
