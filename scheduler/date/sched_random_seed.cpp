#include <unistd.h>

#include <cstdlib>

#include "date_int.h"
#include "vexa/sched_date.h"

using namespace scheduler::internal;

namespace {

bool gSeeded = false;

} // namespace

void VEXASchedRandomSeed(void)
{
    // Once only: seeding again within the same second would repeat the
    // numbers already drawn.
    if (gSeeded) {
        return;
    }
    srand(static_cast<unsigned>(ClockNow()) + static_cast<unsigned>(getpid()));
    gSeeded = true;
}
