// Lets an upstart job start at boot again: its override file goes.
#include <sys/stat.h>
#include <unistd.h>

#include "servicectl_int.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServicectlJobEnable(const char *szJob)
{
    if (ServicectlJobNameCheck(szJob) != 0) {
        return -1;
    }
    const std::string path = ServicectlOverridePath(szJob);
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return 0;
    }
    if (unlink(path.c_str()) != 0) {
        VLIBC_LOG("unlink %s failed: %m", path.c_str());
        VLIBC_ERR(VEXA_ERR_SERVICECTL_UNLINK);
        return -1;
    }
    return 0;
}
