// One list of the power schedule file written, the other kept.
#include <cerrno>
#include <string>
#include <vector>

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
    VEXA_POWER_SCHED read[VEXA_POWER_SCHED_MAX] = {};
    int readCount = 0;
    // The other list is written back as its lines stand, those the reader
    // passes over too (an hour of 25 from an older release or a hand
    // edit): a list not being set loses nothing. A file that cannot be
    // read fails the write, rather than losing that list; a file without
    // the list's header holds none.
    std::vector<std::string> kept;
    vlibc::UniqueFile in(std::fopen(kPowerSchedPath, "re"));
    if (!in && errno != ENOENT) {
        VLIBC_ERR(VEXA_POWER_ERR_OPEN);
        VLIBC_LOG("Failed to read [%s] %m", kPowerSchedPath);
        return -1;
    }
    if (in && PowerListRead(in.get(), other, VEXA_POWER_SCHED_MAX, read, &readCount, &kept) == PowerListFound::Failed) {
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
    // Power-on first, whichever list is set.
    if (iList == VEXA_POWER_ON_LIST) {
        auto_power_section_write(rewrite.Out(), VEXA_POWER_ON_LIST, iCount, pEntries);
        PowerSectionLinesWrite(rewrite.Out(), VEXA_POWER_OFF_LIST, kept);
    } else {
        PowerSectionLinesWrite(rewrite.Out(), VEXA_POWER_ON_LIST, kept);
        auto_power_section_write(rewrite.Out(), VEXA_POWER_OFF_LIST, iCount, pEntries);
    }
    if (rewrite.Commit(VLIBC_HERE) != 0) {
        return -1;
    }
    return iCount + static_cast<int>(kept.size());
}
