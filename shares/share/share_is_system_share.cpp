// The shares the system itself creates and uses.
#include "share_int.h"

int VEXAShareIsSystemShare(const char *szName)
{
    return shares::internal::ShareNameInSet(szName,
                                            {"homes", "web", "music", "video", "photo", "VavAzidir", "surveillance"})
               ? 1
               : 0;
}
