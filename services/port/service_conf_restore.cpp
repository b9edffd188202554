/*
 * Moves the copies made by VLIBServiceConfBackup in the same process back over the originals,
 * stopping with -1 at the first that fails.
 */
#include <vector>

#include "port_int.h"

using namespace services::internal;

extern "C" int VLIBServiceConfRestore(const VEXA_SERVICE_CONF_REQUEST *pRequest)
{
    std::vector<ServiceConfBackupPath> paths;
    if (ServiceConfBackupPaths(pRequest, &paths) != 0) {
        return -1;
    }
    for (const ServiceConfBackupPath &p : paths) {
        if (ServiceConfPathCopy(p.copy.c_str(), p.path.c_str(), 1) != 0) {
            return -1;
        }
    }
    return 0;
}
