/*
 * Keeps the clock in one global function pointer that is never null, so ClockNow can call it
 * unchecked.
 */
#include "date_int.h"

namespace scheduler::internal {

namespace {

time_t SystemClock()
{
    return time(nullptr);
}

Clock gClock = SystemClock;

} // namespace

Clock ClockSet(Clock clock)
{
    const Clock previous = gClock;
    gClock = clock ? clock : SystemClock;
    return previous;
}

time_t ClockNow()
{
    return gClock();
}

} // namespace scheduler::internal
