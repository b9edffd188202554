// The time of a log line, in local time.
#include <ctime>

#include "vexa/ringlog.h"

const char *VEXAEventTimeFormat(time_t tTime)
{
    static char text[101];
    struct tm tm;
    if (!localtime_r(&tTime, &tm) || std::strftime(text, sizeof(text), "%Y/%m/%d %H:%M:%S", &tm) == 0) {
        text[0] = '\0';
    }
    return text;
}
