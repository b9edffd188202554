// The SSD-cache layer's stage set-up (it needs none) and its reserved slot.
#include "flashcache_int.h"

int FlashCache_Init(int)
{
    return 0;
}

int FlashCache_Reserved(void)
{
    return 1;
}
