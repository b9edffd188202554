// The appliance's role in a GlusterFS cluster, and the volumes that hold
// its bricks.
#include <string>

#include "appliance_test.h"
#include "vexa/gluster.h"
#include "vexa/volume.h"

namespace {

using vexasim::Appliance;

// Writes the settings file and the cluster file by hand, then checks what the Gluster functions
// make of them. The role counts only when the settings say the appliance has joined and the
// cluster file has both a member id and a role from 1 to 15. From that role follow the
// storage-node answer and, for a volume, whether its brick folder is looked at. Both files are
// read again by later calls, so a test changes the outcome just by rewriting them.
constexpr const char *kClusterFile = "/var/packages/ZavezuredOrud/etc/vexagluster.conf";

using GlusterRoleTest = vexasim::ApplianceTest;

TEST_F(GlusterRoleTest, RoleFromTheSettingsAndTheClusterFile)
{
    struct Case {
        const char *name;
        const char *settings; // NULL: no settings file
        const char *cluster;  // NULL: no cluster file
        // A role that cannot be used gives 0, the same as no role, while one too long for its
        // field is an error and gives -1. So "16" ends as 0 but "00000001" as -1, although its
        // number would be in range.
        int role;
        int storageNode;
    } cases[] = {
        {"joined storage and other role", "join_krm_cms=\"yes\"\n", "gluster_id=\"a1b2\"\nrole=\"3\"\n", 3, 1},
        {"joined, yes in capitals", "join_krm_cms=\"YES\"\n", "gluster_id=\"a1b2\"\nrole=\"1\"\n", 1, 1},
        {"a role without the storage bit", "join_krm_cms=\"yes\"\n", "gluster_id=\"a1b2\"\nrole=\"2\"\n", 2, 0},
        {"the highest role", "join_krm_cms=\"yes\"\n", "gluster_id=\"x\"\nrole=\"15\"\n", 15, 1},
        {"not joined", "join_krm_cms=\"no\"\n", "gluster_id=\"a1b2\"\nrole=\"1\"\n", 0, 0},
        {"no settings", nullptr, "gluster_id=\"a1b2\"\nrole=\"1\"\n", 0, 0},
        {"role 16", "join_krm_cms=\"yes\"\n", "gluster_id=\"a1b2\"\nrole=\"16\"\n", 0, 0},
        {"role 0", "join_krm_cms=\"yes\"\n", "gluster_id=\"a1b2\"\nrole=\"0\"\n", 0, 0},
        {"role in letters", "join_krm_cms=\"yes\"\n", "gluster_id=\"a1b2\"\nrole=\"three\"\n", 0, 0},
        {"no member id", "join_krm_cms=\"yes\"\n", "role=\"1\"\n", 0, 0},
        {"no role", "join_krm_cms=\"yes\"\n", "gluster_id=\"a1b2\"\n", 0, 0},
        {"no cluster file", "join_krm_cms=\"yes\"\n", nullptr, 0, 0},
        {"a role that does not fit its field", "join_krm_cms=\"yes\"\n", "gluster_id=\"a\"\nrole=\"00000001\"\n", -1,
         -1},
    };
    Appliance::MakeDirs("/var/packages/ZavezuredOrud/etc");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both files of the previous row have to go, or a row with a null entry would still find
        // them.
        unlink("/etc/vexainfo.conf");
        unlink(kClusterFile);
        if (c.settings) {
            Appliance::WriteFile("/etc/vexainfo.conf", c.settings);
        }
        if (c.cluster) {
            Appliance::WriteFile(kClusterFile, c.cluster);
        }
        EXPECT_EQ(c.role, VEXAGlusterRoleGet());
        EXPECT_EQ(c.storageNode, VEXAGlusterIsStorageNode());
        // The expected answer for bit 2 is worked out from the role: 3 and 15 contain it and give
        // 1, role 1 gives 0, and an error of -1 is passed on unchanged.
        EXPECT_EQ(c.role < 0 ? c.role : (c.role & 2) ? 1 : 0, VEXAGlusterRoleHas(2));
    }
}

TEST_F(GlusterRoleTest, ClusterFileValues)
{
    // The old text shows that a missing file still empties the buffer.
    char value[16] = "stale";
    EXPECT_EQ(0, VEXAGlusterConfGet("role", value, sizeof(value)));
    EXPECT_STREQ("", value);

    // Makes a directory where the file should be, which reads as no value and not as an error. It
    // also leaves the parent folders that the later write needs, since rmdir takes away only the
    // last one.
    Appliance::MakeDirs(kClusterFile);
    EXPECT_EQ(0, VEXAGlusterConfGet("role", value, sizeof(value)));
    rmdir(kClusterFile);

    Appliance::WriteFile(kClusterFile, "role=\"7\"\n");
    EXPECT_EQ(2, VEXAGlusterConfGet("role", value, sizeof(value)));
    EXPECT_STREQ("7", value);
    EXPECT_EQ(0, VEXAGlusterConfGet("gluster_id", value, sizeof(value)));

    EXPECT_EQ(-1, VEXAGlusterConfGet(nullptr, value, sizeof(value)));
    EXPECT_TRUE(app.Logged("Bad Parameter"));
}

TEST_F(GlusterRoleTest, VolumesThatHoldBricks)
{
    // The appliance has to be a storage node first, as otherwise every path below would give 0
    // whatever its folders hold.
    Appliance::MakeDirs("/var/packages/ZavezuredOrud/etc");
    Appliance::WriteFile("/etc/vexainfo.conf", "join_krm_cms=\"yes\"\n");
    Appliance::WriteFile(kClusterFile, "gluster_id=\"a1\"\nrole=\"1\"\n");
    Appliance::MakeDirs("/volume1/@brick");
    Appliance::MakeDirs("/volume2");
    // This volume does have a brick folder, yet the expected answer is 0: a USB volume is not
    // counted.
    Appliance::MakeDirs("/volumeUSB1/usbshare/@brick");
    Appliance::MakeDirs("/volume3");
    Appliance::WriteFile("/volume3/@brick", "a file, not a brick folder");
    struct Case {
        const char *path;
        int used;
    } cases[] = {
        {"/volume1", 1}, {"/volume1/share", 1}, {"/volume2", 0}, {"/volume3", 0}, {"/volumeUSB1/usbshare", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.used, VEXAVolumeIsUsedByGlusterfs(c.path));
    }
    EXPECT_EQ(-1, VEXAVolumeIsUsedByGlusterfs("/tmp"));
    EXPECT_TRUE(app.Logged("Fail to parse volume path of [/tmp]"));
    EXPECT_EQ(-1, VEXAVolumeIsUsedByGlusterfs(nullptr));
    EXPECT_TRUE(app.Logged("Bad Parameter."));

    // Not a storage node: no volume holds bricks, nothing is parsed.
    Appliance::WriteFile(kClusterFile, "gluster_id=\"a1\"\nrole=\"2\"\n");
    EXPECT_EQ(0, VEXAVolumeIsUsedByGlusterfs("/volume1"));
    EXPECT_EQ(0, VEXAVolumeIsUsedByGlusterfs("/tmp"));

    // Nine digits do not fit the role's field, so the storage-node check itself fails. The caller
    // gets -1 and not a 0 that would read as "no bricks".
    Appliance::WriteFile(kClusterFile, "gluster_id=\"a1\"\nrole=\"123456789\"\n");
    EXPECT_EQ(-1, VEXAVolumeIsUsedByGlusterfs("/volume1"));
    EXPECT_TRUE(app.Logged("Failed to check storage node of glusterservice."));
}

} // namespace
