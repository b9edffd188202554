// The status bits a share gets by its name alone.
#include "share_int.h"

int VEXAShareDefaultStatusGet(const char *szName)
{
    return shares::internal::ShareNameInSet(szName, {"photo", "video", "music", "homes"}) ? VEXA_SHARE_STATUS_MEDIAINDEX
                                                                                          : 0;
}
