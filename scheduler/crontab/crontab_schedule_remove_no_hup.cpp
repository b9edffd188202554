/*
 * Hands one command to the many-command removal as a list of one, without signalling crond.
 */
#include "crontab_int.h"
#include "vexa/crontab.h"
#include "vlibc/log.h"

using namespace scheduler::internal;

int VEXAScheduleRemoveNoHup(const char *szCommand)
{
    VLIBC_CHECK_ARG(((void *)0) != szCommand, -1);

    const char *const commands[] = {szCommand};
    int result = -1;
    return ScheduleLinesRemove(commands, {&result, 1}, false);
}
