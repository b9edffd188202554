// The records of mounted volumes: the listing built from the volume spaces
// (mount state, room, writability of a crashed or read-only volume, the
// clustered file system's volumes) and the record of an external disk's
// mount point.
#include <cstring>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "port_fixture.h"
#include "raid_fixture.h"
#include "space_fixture.h"
#include "storage/volume/volume_int.h"
#include "vexa/fs.h"
#include "vexa/space.h"
#include "vexa/volume.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"

namespace {

using storage::internal::MountVolInfoListBuild;
using storage::internal::MountVolSpace;
using List = vlibc::Owned<MOUNT_VOL_INFO, VEXAMountVolInfoFree>;

// Feeds the list builder with hand-made spaces and a mount table, so that mount state and crash
// state can be varied without setting up pools or arrays.
class MountVolTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        // /volume3 gets a directory although nothing is mounted on it, so its record has to come
        // out as unmounted because of the mount table and not because the path is absent.
        for (const char *dir : {"/volume2", "/volume3", "/volume4", "/volumeUSB1/usbshare"}) {
            app.MakeDirs(dir);
        }
        // The options differ on purpose: /volume2 is ro, while /volume1 is rw on a crashed space,
        // giving two separate reasons for a volume that can't be written. The /volume1 line names
        // /dev/md2, the space's path and not its top device.
        app.SetProcFile("/proc/mounts", "/dev/md2 /volume1 ext4 rw,relatime 0 0\n"
                                        "/dev/vg1/volume_2 /volume2 ext4 ro,relatime 0 0\n"
                                        "/dev/vg1/volume_4 /volume4 ext4 rw,relatime 0 0\n"
                                        "/dev/sdq1 /volumeUSB1/usbshare ext4 rw 0 0\n");
    }

    // The three volumes of the spaces in the order an enumeration gives
    // them; /volume3 is not mounted, /volume1's space is crashed.
    static std::vector<MountVolSpace> Spaces()
    {
        // Volume 2 comes before volume 1, so a sorted list differs from an unsorted one and the
        // first space isn't the lowest number. Only /volume1 has a top device, and its record is
        // expected to show that device, where the others show their path.
        return {
            {.reference = "/volume2", .topDevice = "", .path = "/dev/vg1/volume_2", .containerType = 2},
            {.reference = "/volume1",
             .topDevice = "/dev/mapper/cachedev_1",
             .path = "/dev/md2",
             .containerType = 4,
             .crashed = true},
            {.reference = "/volume3", .topDevice = "", .path = "/dev/vg1/volume_3", .containerType = 2},
            {.reference = "/volume4", .topDevice = "", .path = "/dev/vg1/volume_4", .containerType = 1},
        };
    }
};

// Checks each record against a row and then that the list ends, so that a missing, extra or
// misplaced volume fails.
TEST_F(MountVolTest, VolumesAreListedByNumberWithTheirMountState)
{
    // The two zeros ask for all spaces and for no extra kinds of volume. The owner frees the whole
    // list at the end of the test, also when an ASSERT leaves early.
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
    // Volume 4 alone is writable. Volume 1 is mounted rw but crashed, volume 2 is mounted ro, and
    // volume 3 isn't mounted, which also leaves its file system type unknown.
    const Want want[] = {
        {.number = 1,
         .device = "/dev/mapper/cachedev_1",
         .mounted = 1,
         .writable = 0,
         .fsType = FS_TYPE_EXT4,
         .containerType = 4},
        {.number = 2,
         .device = "/dev/vg1/volume_2",
         .mounted = 1,
         .writable = 0,
         .fsType = FS_TYPE_EXT4,
         .containerType = 2},
        {.number = 3,
         .device = "/dev/vg1/volume_3",
         .mounted = 0,
         .writable = 0,
         .fsType = FS_TYPE_UNKNOWN,
         .containerType = 2},
        {.number = 4,
         .device = "/dev/vg1/volume_4",
         .mounted = 1,
         .writable = 1,
         .fsType = FS_TYPE_EXT4,
         .containerType = 1},
    };
    // A borrowed pointer for walking; the list stays with its owner and mustn't be freed through
    // this one.
    const MOUNT_VOL_INFO *v = list.get();
    for (const Want &w : want) {
        SCOPED_TRACE(w.number);
        // Has to stop the test, as the lines after it read through the pointer and a list that is
        // too short would end in a null one.
        ASSERT_NE(nullptr, v);
        EXPECT_EQ(w.number, v->volumeNumber);
        EXPECT_EQ(VOL_PATH_KIND_VOLUME, v->pathKind);
        EXPECT_EQ("/volume" + std::to_string(w.number), v->path);
        EXPECT_STREQ(w.device, v->device);
        EXPECT_EQ(w.mounted, v->mounted);
        EXPECT_EQ(w.writable, v->writable);
        EXPECT_EQ(w.fsType, v->fsType);
        EXPECT_EQ(w.containerType, v->containerType);
        // Compares two truth values: a mounted volume must report some size and an unmounted one
        // none. The amount itself isn't fixed, as it depends on the file system beneath.
        EXPECT_EQ(w.mounted == 1, v->total > 0);
        v = v->next;
    }
    // After four rows the walk must be at the end, which catches a fifth record.
    EXPECT_EQ(nullptr, v);
}

// The expected volume is 2, not 1: the choice follows the order of the enumeration and not the
// volume numbers.
TEST_F(MountVolTest, FirstOnlyListsTheFirstSpaceOfTheEnumeration)
{
    List list(MountVolInfoListBuild(Spaces(), 1, 0));
    ASSERT_TRUE(list);
    EXPECT_EQ(2, list->volumeNumber);
    EXPECT_EQ(nullptr, list->next);
}

// The bad reference is added after four good ones, so the null result shows that records already
// gathered aren't handed back as a partial list.
TEST_F(MountVolTest, AReferenceThatIsNoVolumePathFailsTheWholeListing)
{
    std::vector<MountVolSpace> spaces = Spaces();
    spaces.push_back({.reference = "LUN-1", .topDevice = "", .path = "/dev/vg1/iscsi_0", .containerType = 2});
    EXPECT_EQ(nullptr, MountVolInfoListBuild(spaces, 0, 0));
    EXPECT_TRUE(app.Logged("Failed to parse volume path: LUN-1"));
}

// The cluster settings and the @brick directory are put in place before both listings, so the flag
// is the one difference between them. Just /volume2 holds a brick, and it is the volume that drops
// out of the first listing.
TEST_F(MountVolTest, VolumesOfTheClusteredFileSystemOnlyWhenAskedFor)
{
    app.WriteFile("/etc/vexainfo.conf", "join_krm_cms=\"yes\"\n");
    app.MakeDirs("/var/packages/ZavezuredOrud/etc");
    app.WriteFile("/var/packages/ZavezuredOrud/etc/vexagluster.conf", "gluster_id=\"a1b2\"\nrole=\"1\"\n");
    app.MakeDirs("/volume2/@brick");

    List without(MountVolInfoListBuild(Spaces(), 0, 0));
    ASSERT_TRUE(without);
    EXPECT_EQ(1, without->volumeNumber);
    // Volume 3 directly follows volume 1 here, which shows that 2 was left out and not moved.
    EXPECT_EQ(3, without->next->volumeNumber);

    List with(MountVolInfoListBuild(Spaces(), 0, MOUNT_VOL_WITH_GLUSTER));
    ASSERT_TRUE(with);
    // With the flag set, volume 2 is back at its sorted place between 1 and 3.
    EXPECT_EQ(2, with->next->volumeNumber);
}

// The number and kind come from the caller's parsed path, while the device and the writable state
// come from the mount table line for the mount point.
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
    // Set beforehand so that the later check for 0 proves a failed call clears the record; with a
    // zeroed record it would pass even if nothing had been written.
    absent.writable = 1;
    EXPECT_EQ(-1, VEXAMountVolInfoFromFS("/volumeUSB2/usbshare", &num, &absent));
    // Read straight after the failed call, before a further call can replace the stored error
    // code.
    EXPECT_EQ(VLIBC_ERR_NO_SOURCE, VLIBCErrorCodeGet());
    EXPECT_EQ(0, absent.writable);
    EXPECT_EQ(-1, VEXAMountVolInfoFromFS(nullptr, &num, &absent));
    EXPECT_TRUE(app.Logged("bad parameters"));
}

// The listing from the live spaces: a pool with two volumes and a LUN, and
// a volume on a crashed array.
class MountVolEnumTest : public storage_test::PortTest {
protected:
    // The base set-up and the defaults come first, and the space map, arrays and mounts of this
    // test are then laid over them.
    void SetUp() override
    {
        PortTest::SetUp();
        WriteDefaults();
        for (const char *dir : {"/tmp/space", "/volume2", "/volume3", "/volumeUSB1/usbshare", "/volumeGluster1"}) {
            app.MakeDirs(dir);
        }
        // The map lists /volume2 ahead of /volume1, so the first-only call and the sorted listing
        // give different first volumes. /volume3 sits directly on its array, outside any pool, and
        // so has the array as its device.
        app.WriteFile(
            "/tmp/space/space_mapping.xml",
            storage_test::SpaceMapOf(storage_test::PoolXml({.vg = 1,
                                                            .arrays = {"/dev/md2"},
                                                            .volumes = {{.reference = "/volume2", .name = "volume_2"},
                                                                        {.reference = "/volume1", .name = "volume_1"}},
                                                            .luns = {{.reference = "LUN-A", .name = "iscsi_0"}}}) +
                                     storage_test::ArrayVolumeXml("/dev/md3", "/volume3")));
        storage_test::MdArray pool;
        pool.number = 2;
        pool.raidDisks = pool.activeDisks = 2;
        pool.members = {{.name = "sda3", .state = "in_sync", .slot = "0"},
                        {.name = "sdb3", .state = "in_sync", .slot = "1"}};
        storage_test::WriteArray(pool);
        // Starts as a copy so that it keeps the two raid disks of the healthy array; the number,
        // kernel status and members are then replaced, leaving both members faulty.
        storage_test::MdArray crashed = pool;
        crashed.number = 3;
        crashed.kernelStatus = 2;
        crashed.members = {{.name = "sdc3", .state = "faulty", .slot = "0"},
                           {.name = "sdd3", .state = "faulty", .slot = "1"}};
        storage_test::WriteArray(crashed);
        // /volume3 is mounted rw, so its record can be unwritable just because of its array.
        // /volume1 has no line and counts as unmounted.
        app.SetProcFile("/proc/mounts", "/dev/vg1/volume_2 /volume2 ext4 rw,relatime 0 0\n"
                                        "/dev/md3 /volume3 ext4 rw,relatime 0 0\n"
                                        "/dev/sdq1 /volumeUSB1/usbshare ext4 rw 0 0\n"
                                        "gluster:/v /volumeGluster1 glusterfs ro 0 0\n");
    }
};

// Runs three calls against one set-up. The unreadable map has to come last, since it overwrites
// the one the other two depend on.
TEST_F(MountVolEnumTest, TheVolumesOfTheSpacesWithTheirMountState)
{
    List list(VEXAMountVolInfoEnum(0, 0));
    ASSERT_TRUE(list);
    struct Want {
        int number;
        const char *device;
        int mounted;
        int writable;
    };
    // The LUN is no volume; /volume1 is not mounted; /volume3's array is
    // crashed, so it is mounted but not writable.
    const Want want[] = {
        {.number = 1, .device = "/dev/vg1/volume_1", .mounted = 0, .writable = 0},
        {.number = 2, .device = "/dev/vg1/volume_2", .mounted = 1, .writable = 1},
        {.number = 3, .device = "/dev/md3", .mounted = 1, .writable = 0},
    };
    const MOUNT_VOL_INFO *v = list.get();
    for (const Want &w : want) {
        SCOPED_TRACE(w.number);
        ASSERT_NE(nullptr, v);
        EXPECT_EQ(w.number, v->volumeNumber);
        EXPECT_STREQ(w.device, v->device);
        EXPECT_EQ(w.mounted, v->mounted);
        EXPECT_EQ(w.writable, v->writable);
        EXPECT_EQ(SPACE_CONTAINER_INTERNAL, v->containerType);
        v = v->next;
    }
    // The end of the list after three rows shows that the LUN was passed over. Given directly to
    // the list builder, a LUN reference makes the whole listing fail.
    EXPECT_EQ(nullptr, v);

    // First only: the first volume of the enumeration, /volume2.
    List first(VEXAMountVolInfoEnum(1, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(2, first->volumeNumber);
    EXPECT_EQ(nullptr, first->next);

    // A map that cannot be read gives no list.
    app.WriteFile("/tmp/space/space_mapping.xml", "<nothing/>\n");
    // The null result after the rewrite shows that the map is read again on this call and not
    // served from the earlier listings.
    EXPECT_EQ(nullptr, VEXAMountVolInfoEnum(0, 0));
    EXPECT_TRUE(app.Logged("failed to enum volume info"));
}

// Starts from any path below a volume and expects the mount point above it: one component for
// /volume2/photos/2024, two for /volumeUSB1/usbshare/dir/file.
TEST_F(MountVolEnumTest, TheRecordOfTheVolumeThatHoldsAPath)
{
    struct Case {
        const char *path;
        int rc;
        int err;
        const char *mountPath = "";
        const char *device = "";
        int containerType = 0;
    } cases[] = {
        {.path = "/volume2/photos/2024",
         .rc = 0,
         .err = 0,
         .mountPath = "/volume2",
         .device = "/dev/vg1/volume_2",
         .containerType = SPACE_CONTAINER_INTERNAL},
        {.path = "/volume3",
         .rc = 0,
         .err = 0,
         .mountPath = "/volume3",
         .device = "/dev/md3",
         .containerType = SPACE_CONTAINER_INTERNAL},
        {.path = "/volumeUSB1/usbshare/dir/file",
         .rc = 0,
         .err = 0,
         .mountPath = "/volumeUSB1/usbshare",
         .device = "/dev/sdq1",
         .containerType = MOUNT_VOL_CONTAINER_OUTSIDE},
        {.path = "/volumeGluster1/x",
         .rc = 0,
         .err = 0,
         .mountPath = "/volumeGluster1",
         .device = "gluster:/v",
         .containerType = MOUNT_VOL_CONTAINER_OUTSIDE},
        {.path = "/volume9/share", .rc = -1, .err = VLIBC_ERR_NO_SOURCE},
        {.path = "/volumeUSB2/usbshare", .rc = -1, .err = VLIBC_ERR_NO_SOURCE},
        {.path = "/tmp/space", .rc = -1, .err = VLIBC_ERR_BAD_ARGUMENT},
        {.path = "volume2/photos", .rc = -1, .err = VLIBC_ERR_BAD_ARGUMENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        // A new zeroed record for each case keeps the fields of the previous volume from passing
        // as this one's.
        MOUNT_VOL_INFO info{};
        ASSERT_EQ(c.rc, VEXAMountVolInfoGet(c.path, &info));
        if (c.rc != 0) {
            EXPECT_EQ(c.err, VLIBCErrorCodeGet());
            // A failed lookup has no record to compare, so the case ends with its error code.
            continue;
        }
        EXPECT_STREQ(c.mountPath, info.path);
        EXPECT_STREQ(c.device, info.device);
        EXPECT_EQ(c.containerType, info.containerType);
        EXPECT_EQ(1, info.mounted);
    }
}

} // namespace
