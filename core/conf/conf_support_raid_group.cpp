/*
 * Answers the "supportraidgroup" switch from its own cache, separate from "supportraid".
 */
#include "conf_int.h"
#include "vlibc/conf.h"

using namespace core::internal;

namespace {
ConfSwitch gSupportRaidGroup = {false, 0};
}

int VLIBCConfSupportRaidGroup(void)
{
    return CachedSwitch(&gSupportRaidGroup, "supportraidgroup", 8, true);
}
