// Asks a running upstart job to reread its settings.
#include <string_view>

#include "servicectl_int.h"
#include "vlibc/log.h"

using namespace services::internal;

int VLIBServicectlJobReload(const char *szJob)
{
    if (ServicectlJobNameCheck(szJob) != 0) {
        return -1;
    }
    int goal = 0;
    int state = 0;
    if (VLIBServicectlStatus(szJob, &goal, &state) != 0) {
        return -1;
    }
    if (goal != VEXA_SERVICECTL_GOAL_START) {
        VLIBC_ERR(VEXA_ERR_SERVICECTL_NOT_RUNNING);
        return -1;
    }
    std::string line;
    int status = -1;
    if (ServicectlInitctl("reload", szJob, true, &line, &status) != 0) {
        return -1;
    }
    // A job between its start and its main process has nothing to signal
    // yet; it reads the new settings when it gets there.
    if (status == 0 || std::string_view(line).starts_with("initctl: Not running")) {
        return 0;
    }
    VLIBC_LOG("%s reload %s failed: [%s]", kInitctl, szJob, line.c_str());
    VLIBC_ERR(VEXA_ERR_SERVICECTL_JOB_FAILED);
    return -1;
}
