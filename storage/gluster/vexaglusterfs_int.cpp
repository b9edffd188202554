// The appliance's role in a GlusterFS cluster.
#include <cstdlib>
#include <cstring>

#include "vexa/gluster.h"
#include "vlibc/conf.h"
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
        std::memset(szValue, 0, static_cast<size_t>(cbValue));
    }
    if (!VLIBCFileIsRegFile(kGlusterConf)) {
        return 0;
    }
    return VLIBCFileGetKeyValue(kGlusterConf, szKey, szValue, cbValue, 0);
}

// The role is a bit mask from 1 to 15; 0 means no role and a negative value a failed lookup.
int VEXAGlusterRoleGet(void)
{
    // Only a member of the central management system takes part in a
    // cluster, whatever a left-over cluster file says.
    if (VLIBCFileCheckKeyValue(vlibc::kSystemSettings, "join_krm_cms", "yes", 0) != 1) {
        return 0;
    }
    char id[64];
    int ret = VEXAGlusterConfGet("gluster_id", id, sizeof(id));
    // The id's text is not used further; it only has to be there before the role counts.
    if (ret < 1) {
        return ret;
    }
    char role[8];
    ret = VEXAGlusterConfGet("role", role, sizeof(role));
    if (ret < 1) {
        return ret;
    }
    const long value = std::strtol(role, nullptr, 10);
    // Text without leading digits parses as 0, and a number such as 16 is out of range, so both
    // end as no role.
    return value >= 1 && value <= 15 ? static_cast<int>(value) : 0;
}

// A negative role must be returned before the mask test, since its set bits would look like held
// parts. With role 5, mask 4 gives 1 and mask 2 gives 0.
int VEXAGlusterRoleHas(int mask)
{
    const int role = VEXAGlusterRoleGet();
    if (role < 0) {
        return role;
    }
    return (role & mask) ? 1 : 0;
}

int VEXAGlusterIsStorageNode(void)
{
    return VEXAGlusterRoleHas(GLUSTER_ROLE_STORAGE_NODE);
}
