// The appliance's role in a GlusterFS cluster.
#include <cstdlib>

#include "vexa/gluster.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"

int VEXAGlusterRoleGet(void)
{
    // Only a member of the central management system takes part in a
    // cluster, whatever a left-over cluster file says.
    if (VLIBCFileCheckKeyValue(vlibc::kSystemSettings, "join_krm_cms", "yes", 0) != 1) {
        return 0;
    }
    char id[64];
    int ret = VEXAGlusterConfGet("gluster_id", id, sizeof(id));
    if (ret < 1) {
        return ret;
    }
    char role[8];
    ret = VEXAGlusterConfGet("role", role, sizeof(role));
    if (ret < 1) {
        return ret;
    }
    const long value = std::strtol(role, nullptr, 10);
    return value >= 1 && value <= 15 ? static_cast<int>(value) : 0;
}
