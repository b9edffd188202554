// The appliance's role in a GlusterFS cluster of the cluster management
// package.
#pragma once

// Role bits; the role is a number from 1 to 15 read as a bit set.
enum {
    GLUSTER_ROLE_STORAGE_NODE = 1,
};

extern "C" {

// As VLIBCFileGetKeyValue on the cluster configuration file; 0 when the
// file is missing or no regular file; -1 for a NULL key.
int VEXAGlusterConfGet(const char *szKey, char *szValue, int cbValue);
// The role 1 to 15; 0 for no role; negative when a key cannot be read.
int VEXAGlusterRoleGet(void);
int VEXAGlusterRoleHas(int mask);
int VEXAGlusterIsStorageNode(void);
}
