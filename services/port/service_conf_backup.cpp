// Copies of the configuration a port definition change touches, taken
// before the change so that it can be undone as a whole.
#include <unistd.h>

#include <string>
#include <vector>

#include "port_int.h"
#include "vlibc/log.h"

namespace services::internal {

// Backup, restore and removal all get their path pairs here, so they agree on what was copied and
// where. pPaths must not be null; it is replaced on success and left alone on failure.
int ServiceConfBackupPaths(const VEXA_SERVICE_CONF_REQUEST *pRequest, std::vector<ServiceConfBackupPath> *pPaths)
{
    constexpr int kBackedUp = VEXA_SERVICE_CONF_TARGET_FIREWALL | VEXA_SERVICE_CONF_TARGET_ROUTER |
                              VEXA_SERVICE_CONF_TARGET_FILE | VEXA_SERVICE_CONF_TARGET_BUILTIN;
    constexpr int kDirs = VEXA_SERVICE_CONF_DIR_SYSTEM | VEXA_SERVICE_CONF_DIR_LOCAL;
    // The folder choice matters only for the file target. The builtin target passes this check but
    // adds no path, so a request for it alone succeeds with an empty list.
    if (!pRequest || (pRequest->targets & kBackedUp) == 0 ||
        ((pRequest->targets & VEXA_SERVICE_CONF_TARGET_FILE) && (pRequest->dir & kDirs) == 0)) {
        VLIBC_ERR(VLIBC_ERR_BAD_ARGUMENT);
        VLIBC_LOG("Bad Parameters!" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    std::vector<std::string> paths;
    if (pRequest->targets & VEXA_SERVICE_CONF_TARGET_FILE) {
        if (pRequest->dir & VEXA_SERVICE_CONF_DIR_SYSTEM) {
            paths.emplace_back(kServiceConfSystemDir);
        }
        if (pRequest->dir & VEXA_SERVICE_CONF_DIR_LOCAL) {
            paths.emplace_back(kServiceConfLocalDir);
        }
    }
    if (pRequest->targets & VEXA_SERVICE_CONF_TARGET_FIREWALL) {
        paths.emplace_back(kFirewallRuleDir);
    }
    if (pRequest->targets & VEXA_SERVICE_CONF_TARGET_ROUTER) {
        paths.emplace_back(kPortForwardRuleFile);
    }
    pPaths->clear();
    for (std::string &path : paths) {
        // The process id is part of the name, so a copy can be found again only by the process
        // that made it: in process 1234 a path gets the suffix .tmp.1234. The name is built before
        // path is moved from.
        std::string copy = path + ".tmp." + std::to_string(getpid());
        pPaths->push_back({std::move(path), std::move(copy)});
    }
    return 0;
}

} // namespace services::internal

using namespace services::internal;

extern "C" int VLIBServiceConfBackup(const VEXA_SERVICE_CONF_REQUEST *pRequest)
{
    std::vector<ServiceConfBackupPath> paths;
    if (ServiceConfBackupPaths(pRequest, &paths) != 0) {
        return -1;
    }
    for (const ServiceConfBackupPath &p : paths) {
        // The last argument 0 copies rather than moves, leaving the original in place. Each listed
        // path must exist, or the whole backup fails.
        if (ServiceConfPathCopy(p.path.c_str(), p.copy.c_str(), 0) != 0) {
            // Half a backup would restore a mixture: none is kept.
            for (const ServiceConfBackupPath &q : paths) {
                // The loop covers paths not yet reached as well, which does no harm because
                // removing a missing path counts as success.
                ServiceConfPathRemove(q.copy.c_str());
            }
            return -1;
        }
    }
    return 0;
}
