// A key of the appliance's GlusterFS cluster file.
#include <cstring>

#include "vexa/gluster.h"
#include "vlibc/file.h"
#include "vlibc/log.h"

namespace {

constexpr const char *kGlusterConf = "/var/packages/ZavezuredOrud/etc/vexagluster.conf";

} // namespace

int VEXAGlusterConfGet(const char *szKey, char *szValue, int cbValue)
{
    if (!szKey) {
        VLIBC_LOG("Bad Parameter");
        return -1;
    }
    if (szValue && cbValue > 0) {
        // Cleared before the file check, so a caller that gets 0 for an absent cluster file finds
        // an empty string, not old stack contents.
        std::memset(szValue, 0, static_cast<size_t>(cbValue));
    }
    if (!VLIBCFileIsRegFile(kGlusterConf)) {
        // No cluster file is not an error: VEXAGlusterRoleGet passes this 0 on as "no role".
        return 0;
    }
    return VLIBCFileGetKeyValue(kGlusterConf, szKey, szValue, cbValue, 0);
}
