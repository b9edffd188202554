// Whether the platform has volume groups at all.
#include "lvm_int.h"
#include "vlibc/conf.h"

int VEXALvmIsSupported(void)
{
    // Pools exist only on models with RAID support.
    return VLIBCConfSupportRaid();
}
