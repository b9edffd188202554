// One list of the power schedule file written, the other kept.
#include <cerrno>

#include "power_int.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"

using namespace scheduler::internal;

int VEXAAutoPowerConfSet(int iList, int iCount, const VEXA_POWER_SCHED *pEntries)
{
    VLIBC_CHECK_ARG(0 <= iCount && iCount <= VEXA_POWER_SCHED_MAX, -1);
    VLIBC_CHECK_ARG(0 == iCount || ((void *)0) != pEntries, -1);

    const int other = iList == VEXA_POWER_ON_LIST ? VEXA_POWER_OFF_LIST : VEXA_POWER_ON_LIST;
    VEXA_POWER_SCHED kept[VEXA_POWER_SCHED_MAX] = {};
    int keptCount = 0;
    // The other list is written back as it was read: a file that cannot be
    // read fails the write, rather than losing that list. A file without
    // the list's header holds none.
    vlibc::UniqueFile in(std::fopen(kPowerSchedPath, "re"));
    if (!in && errno != ENOENT) {
        VLIBC_ERR(VEXA_POWER_ERR_OPEN);
        VLIBC_LOG("Failed to read [%s] %m", kPowerSchedPath);
        return -1;
    }
    if (in && PowerListRead(in.get(), other, VEXA_POWER_SCHED_MAX, kept, &keptCount) == PowerListFound::Failed) {
        VLIBC_ERR(VLIBC_ERR_READ);
        VLIBC_LOG("Failed to read [%s] %m", kPowerSchedPath);
        return -1;
    }

    vlibc::Rewrite rewrite;
    const int begun = in ? rewrite.Begin(kPowerSchedPath, in.get(), VLIBC_HERE)
                         : rewrite.BeginNew(kPowerSchedPath, 0644, 0, 0, VLIBC_HERE);
    if (begun != 0) {
        return -1;
    }
    const VEXA_POWER_SCHED *on = iList == VEXA_POWER_ON_LIST ? pEntries : kept;
    const VEXA_POWER_SCHED *off = iList == VEXA_POWER_ON_LIST ? kept : pEntries;
    const int onCount = iList == VEXA_POWER_ON_LIST ? iCount : keptCount;
    const int offCount = iList == VEXA_POWER_ON_LIST ? keptCount : iCount;
    auto_power_section_write(rewrite.Out(), VEXA_POWER_ON_LIST, onCount, on);
    auto_power_section_write(rewrite.Out(), VEXA_POWER_OFF_LIST, offCount, off);
    if (rewrite.Commit(VLIBC_HERE) != 0) {
        return -1;
    }
    return onCount + offCount;
}
