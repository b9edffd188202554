/*
 * Answers the "supportraid" switch; a failed first ask stays 0.
 */
#include "conf_int.h"
#include "vlibc/conf.h"

using namespace core::internal;

namespace {
ConfSwitch gSupportRaid = {false, 0};
}

int VLIBCConfSupportRaid(void)
{
    return CachedSwitch(&gSupportRaid, "supportraid", 8, true);
}
