// Whether the appliance's role in a GlusterFS cluster holds a part: any
// part, and the storage node's.
#include "vexa/gluster.h"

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
