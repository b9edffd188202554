/*
 * Deletes the copies that VLIBServiceConfBackup made in the same process, going on after a failed
 * removal but then returning -1.
 */
#include <vector>

#include "port_int.h"

using namespace services::internal;

extern "C" int VLIBServiceConfBackupRemove(const VEXA_SERVICE_CONF_REQUEST *pRequest)
{
    std::vector<ServiceConfBackupPath> paths;
    if (ServiceConfBackupPaths(pRequest, &paths) != 0) {
        return -1;
    }
    int ret = 0;
    for (const ServiceConfBackupPath &p : paths) {
        if (ServiceConfPathRemove(p.copy.c_str()) != 0) {
            ret = -1;
        }
    }
    return ret;
}
