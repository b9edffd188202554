#include <strings.h>

#include "conf_int.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"

int VLIBCConfDefaultsIsYes(const char *szKey)
{
    if (!szKey) {
        return 0;
    }
    // Room for "yes" in any case and no more: a longer value does not fit
    // and so is not "yes".
    char value[5];
    if (VLIBCFileGetKeyValue(vlibc::kPlatformDefaults, szKey, value, sizeof(value), 0) <= 0) {
        return 0;
    }
    return strcasecmp(value, "yes") == 0 ? 1 : 0;
}
