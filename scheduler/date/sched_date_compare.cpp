/*
 * Orders two dates by year, then month, then day; the first field that differs decides, and the
 * time of day plays no part.
 */
#include <cstddef>

#include "vexa/sched_date.h"
#include "vlibc/log.h"

namespace {

// Compares instead of subtracting, because the unsigned difference 1 - 2 would wrap to a huge
// value.
int Order(uint32_t a, uint32_t b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

int VEXASchedDateCompare(const VEXA_SCHED_DATE *pDate1, const VEXA_SCHED_DATE *pDate2)
{
    VLIBC_CHECK_ARG(((void *)0) != pDate1, -1);
    VLIBC_CHECK_ARG(NULL != pDate2, -1);

    if (int c = Order(pDate1->year, pDate2->year)) {
        return c;
    }
    if (int c = Order(pDate1->month, pDate2->month)) {
        return c;
    }
    return Order(pDate1->day, pDate2->day);
}
