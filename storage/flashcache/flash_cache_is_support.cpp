// Whether this appliance can carry SSD caches.
#include "flashcache_int.h"
#include "vlibc/conf.h"

int FlashCache_IsSupport(void)
{
    return VLIBCConfDefaultsIsYes("support_ssd_cache") ? 1 : 0;
}
