// The records of mounted volumes: the listing built from the volume spaces
// (mount state, room, writability of a crashed or read-only volume, the
// clustered file system's volumes) and the record of an external disk's
// mount point.
#include <cstring>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "storage/volume/volume_int.h"
#include "vexa/fs.h"
#include "vexa/volume.h"
#include "vlibc/error.h"
#include "vlibc/owner.h"

namespace {

using storage::internal::MountVolInfoListBuild;
using storage::internal::MountVolSpace;
using List = vlibc::Owned<MOUNT_VOL_INFO, VEXAMountVolInfoFree>;

class MountVolTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        for (const char *dir : {"/volume2", "/volume3", "/volume4", "/volumeUSB1/usbshare"}) {
            app.MakeDirs(dir);
        }
        app.SetProcFile("/proc/mounts", "/dev/md2 /volume1 ext4 rw,relatime 0 0\n"
                                        "/dev/vg1/volume_2 /volume2 ext4 ro,relatime 0 0\n"
                                        "/dev/vg1/volume_4 /volume4 ext4 rw,relatime 0 0\n"
                                        "/dev/sdq1 /volumeUSB1/usbshare ext4 rw 0 0\n");
    }

    // The three volumes of the spaces in the order an enumeration gives
    // them; /volume3 is not mounted, /volume1's space is crashed.
    static std::vector<MountVolSpace> Spaces()
    {
        return {
            {.reference = "/volume2", .topDevice = "", .path = "/dev/vg1/volume_2", .containerType = 2},
            {.reference = "/volume1", .topDevice = "/dev/mapper/cachedev_1", .path = "/dev/md2",
             .containerType = 4, .crashed = true},
            {.reference = "/volume3", .topDevice = "", .path = "/dev/vg1/volume_3", .containerType = 2},
            {.reference = "/volume4", .topDevice = "", .path = "/dev/vg1/volume_4", .containerType = 1},
        };
    }
};

TEST_F(MountVolTest, VolumesAreListedByNumberWithTheirMountState)
{
    List list(MountVolInfoListBuild(Spaces(), 0, 0));
    ASSERT_TRUE(list);
    struct Want {
        int number;
        const char *device;
        int mounted;
        int writable;
        int fsType;
        int containerType;
    };
    const Want want[] = {
        {.number = 1, .device = "/dev/mapper/cachedev_1", .mounted = 1, .writable = 0, .fsType = FS_TYPE_EXT4,
         .containerType = 4},
        {.number = 2, .device = "/dev/vg1/volume_2", .mounted = 1, .writable = 0, .fsType = FS_TYPE_EXT4,
         .containerType = 2},
        {.number = 3, .device = "/dev/vg1/volume_3", .mounted = 0, .writable = 0, .fsType = FS_TYPE_UNKNOWN,
         .containerType = 2},
        {.number = 4, .device = "/dev/vg1/volume_4", .mounted = 1, .writable = 1, .fsType = FS_TYPE_EXT4,
         .containerType = 1},
    };
    const MOUNT_VOL_INFO *v = list.get();
    for (const Want &w : want) {
        SCOPED_TRACE(w.number);
        ASSERT_NE(nullptr, v);
        EXPECT_EQ(w.number, v->volumeNumber);
        EXPECT_EQ(VOL_PATH_KIND_VOLUME, v->pathKind);
        EXPECT_EQ("/volume" + std::to_string(w.number), v->path);
        EXPECT_STREQ(w.device, v->device);
        EXPECT_EQ(w.mounted, v->mounted);
        EXPECT_EQ(w.writable, v->writable);
        EXPECT_EQ(w.fsType, v->fsType);
        EXPECT_EQ(w.containerType, v->containerType);
        EXPECT_EQ(w.mounted == 1, v->total > 0);
        v = v->next;
    }
    EXPECT_EQ(nullptr, v);
}

TEST_F(MountVolTest, FirstOnlyListsTheFirstSpaceOfTheEnumeration)
{
    List list(MountVolInfoListBuild(Spaces(), 1, 0));
    ASSERT_TRUE(list);
    EXPECT_EQ(2, list->volumeNumber);
    EXPECT_EQ(nullptr, list->next);
}

TEST_F(MountVolTest, AReferenceThatIsNoVolumePathFailsTheWholeListing)
{
    std::vector<MountVolSpace> spaces = Spaces();
    spaces.push_back({.reference = "LUN-1", .topDevice = "", .path = "/dev/vg1/iscsi_0", .containerType = 2});
    EXPECT_EQ(nullptr, MountVolInfoListBuild(spaces, 0, 0));
    EXPECT_TRUE(app.Logged("Failed to parse volume path: LUN-1"));
}

TEST_F(MountVolTest, VolumesOfTheClusteredFileSystemOnlyWhenAskedFor)
{
    app.WriteFile("/etc/vexainfo.conf", "join_krm_cms=\"yes\"\n");
    app.MakeDirs("/var/packages/ZavezuredOrud/etc");
    app.WriteFile("/var/packages/ZavezuredOrud/etc/vexagluster.conf", "gluster_id=\"a1b2\"\nrole=\"1\"\n");
    app.MakeDirs("/volume2/@brick");

    List without(MountVolInfoListBuild(Spaces(), 0, 0));
    ASSERT_TRUE(without);
    EXPECT_EQ(1, without->volumeNumber);
    EXPECT_EQ(3, without->next->volumeNumber);

    List with(MountVolInfoListBuild(Spaces(), 0, MOUNT_VOL_WITH_GLUSTER));
    ASSERT_TRUE(with);
    EXPECT_EQ(2, with->next->volumeNumber);
}

TEST_F(MountVolTest, RecordOfAnExternalDiskFromItsMountPoint)
{
    MOUNT_VOL_INFO info{};
    const VOL_PATH_NUM num = {.number = 1, .kind = VOL_PATH_KIND_USB};
    ASSERT_EQ(0, VEXAMountVolInfoFromFS("/volumeUSB1/usbshare", &num, &info));
    EXPECT_EQ(1, info.volumeNumber);
    EXPECT_EQ(VOL_PATH_KIND_USB, info.pathKind);
    EXPECT_EQ(MOUNT_VOL_CONTAINER_OUTSIDE, info.containerType);
    EXPECT_STREQ("/dev/sdq1", info.device);
    EXPECT_STREQ("/volumeUSB1/usbshare", info.path);
    EXPECT_EQ(1, info.mounted);
    EXPECT_EQ(1, info.writable);

    MOUNT_VOL_INFO absent{};
    absent.writable = 1;
    EXPECT_EQ(-1, VEXAMountVolInfoFromFS("/volumeUSB2/usbshare", &num, &absent));
    EXPECT_EQ(VLIBC_ERR_NO_SOURCE, VLIBCErrorCodeGet());
    EXPECT_EQ(0, absent.writable);
    EXPECT_EQ(-1, VEXAMountVolInfoFromFS(nullptr, &num, &absent));
    EXPECT_TRUE(app.Logged("bad parameters"));
}

} // namespace
