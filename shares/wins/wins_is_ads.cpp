// Whether the joined domain is an ADS domain.
#include <cstring>

#include "smb/smb_int.h"
#include "vexa/wins.h"
#include "vlibc/file.h"

using namespace shares::internal;

int WINIIsAds(void)
{
    char security[256] = "";
    return VLIBCFileGetKeyValue(kSmbConfPath, "security", security, sizeof(security), 0) > 0 &&
                   std::strcmp(security, "ads") == 0
               ? 1
               : 0;
}
