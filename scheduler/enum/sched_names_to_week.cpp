#include <strings.h>

#include "vexa/sched_enum.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/str.h"

namespace {

// The week string the caller gets, kept until the next call.
char gszWeek[VEXA_SCHED_WEEK_TEXT_SIZE];

} // namespace

const char *VEXASchedNamesToWeek(const char *const *names, const char *szText, int count)
{
    VLIBC_CHECK_ARG(((void *)0) != names, nullptr);
    VLIBC_CHECK_ARG(((void *)0) != szText, nullptr);
    VLIBC_CHECK_ARG(0 < count, nullptr);
    for (int i = 0; i < count; ++i) {
        VLIBC_CHECK_ARG(((void *)0) != names[i], nullptr);
    }
    // One character a day and the NUL must fit the buffer.
    if (count >= static_cast<int>(sizeof(gszWeek))) {
        VLIBC_ERR(VEXA_SCHED_ENUM_ERR_BUFFER_TOO_SMALL);
        return nullptr;
    }

    vlibc::OwnedList items(VLIBCSzListAlloc(1024));
    if (!items || VLIBCStrSep(szText, ",", items.ptr()) <= 0) {
        return nullptr;
    }
    for (int day = 0; day < count; ++day) {
        char mark = '0';
        for (int i = 0; i < items.get()->count; ++i) {
            if (strcasecmp(VLIBCSzListGet(items.get(), i), names[day]) == 0) {
                mark = '1';
                break;
            }
        }
        gszWeek[day] = mark;
    }
    gszWeek[count] = '\0';
    return gszWeek;
}
