// Reloads one init job. The user web server and the PHP process manager
// reread their settings on a signal of their own, which the init tool's
// reload (SIGHUP) would not give them.
#include <signal.h>

#include <cstring>

#include "servicectl_int.h"
#include "vlibc/log.h"
#include "vlibc/proc.h"

using namespace services::internal;

namespace {

constexpr struct {
    const char *job;
    const char *pidFile;
    int signal;
} kSignalReloads[] = {
    {"httpd-user", "/run/httpd/httpd-user.pid", SIGUSR1},
    {"php-fpm", "/run/php-fpm/php-fpm.pid", SIGUSR2},
};

} // namespace

int VLIBServicectlReload(const char *szJob, int kind)
{
    if (ServicectlJobNameCheck(szJob) != 0) {
        return -1;
    }
    switch (kind) {
    case VEXA_SERVICECTL_UPSTART:
        for (const auto &row : kSignalReloads) {
            if (strcmp(szJob, row.job) == 0) {
                return VLIBCProcSignalByPidFile(row.pidFile, row.signal) == 0 ? 0 : -1;
            }
        }
        return VLIBServicectlJobReload(szJob);
    case VEXA_SERVICECTL_SYSV:
        return SysvScriptReload(szJob);
    default:
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        return -1;
    }
}
