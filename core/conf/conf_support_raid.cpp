#include "conf_int.h"
#include "vlibc/conf.h"

namespace {
VlibcConfSwitch gSupportRaid = {false, 0};
}

int VLIBCConfSupportRaid(void)
{
    return VlibcConfCachedSwitch(&gSupportRaid, "/bin/get_key_value /etc.defaults/vexainfo.conf supportraid", 8, true);
}
