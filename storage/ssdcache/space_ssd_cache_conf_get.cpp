// One whole-number setting of the SSD cache.
#include "ssdcache_int.h"
#include "vexa/ssdcache.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

// A settings file that cannot be read still gives 0, with the default in *pllValue; only a null
// argument gives -1.
int VEXASpaceSsdCacheConfGet(const char *szKey, long long llDefault, long long *pllValue)
{
    using namespace storage::internal;
    VLIBC_CHECK_ARG(((void *)0) != szKey, -1);
    VLIBC_CHECK_ARG(((void *)0) != pllValue, -1);

    char value[512] = "";
    const int ret = VLIBCFileGetKeyValue(vlibc::kSystemSettings, szKey, value, sizeof(value), 0);
    if (ret <= 0) {
        if (ret < 0) {
            VLIBC_LOG("Fail to get [%s] from [%s]", szKey, vlibc::kSystemSettings);
        }
        *pllValue = llDefault;
        return 0;
    }
    // A stored 0 looks the same as text without a number, so both give the default: with llDefault
    // 200, "0" yields 200 and "-5" yields -5.
    const long long number = SsdCacheNumberParse(value);
    *pllValue = number != 0 ? number : llDefault;
    return 0;
}
