#include "conf_int.h"
#include "vlibc/conf.h"

namespace {
VlibcConfSwitch gSupportRaidGroup = {false, 0};
}

int VLIBCConfSupportRaidGroup(void)
{
    return VlibcConfCachedSwitch(&gSupportRaidGroup,
                                 "/bin/get_key_value /etc.defaults/vexainfo.conf supportraidgroup", 8, true);
}
