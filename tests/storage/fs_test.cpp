// File systems and mounts: records of mount points, types from the mount
// table, statfs and on-disk magic, and the progress files of the tools.
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <chrono>

#include "appliance_test.h"
#include "vexa/fs.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Appliance;

using FsInfoPtr = vlibc::Owned<FS_INFO, FSInfoFree>;

// ASSERT_EQ needs a void function and on failure leaves this helper, not the test that called it.
// The message carries errno because mount depends on the rights of the running process.
void MountTmpfs(const std::string &dir, const std::string &opts)
{
    Appliance::MakeDirs(dir);
    ASSERT_EQ(0, mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str())) << dir << ": " << std::strerror(errno);
}

// An image whose bytes at the given offsets are set, the rest zero.
std::string Image(std::size_t size, std::initializer_list<std::pair<std::size_t, std::string>> parts)
{
    // Each part has to fit inside size. A part overlapping the end would make the string longer,
    // and an offset beyond the end makes replace throw.
    std::string bytes(size, '\0');
    for (const auto &[offset, text] : parts) {
        bytes.replace(offset, text.size(), text);
    }
    return bytes;
}

// The low byte goes first whatever the host's byte order, so 0xEF53 becomes the bytes 53 EF.
std::string Le16(uint16_t v)
{
    return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// The low half goes first as well: 0x2C2 becomes C2 02 00 00.
std::string Le32(uint32_t v)
{
    return Le16(static_cast<uint16_t>(v & 0xFFFF)) + Le16(static_cast<uint16_t>(v >> 16));
}

using FsInfoTest = vexasim::ApplianceTest;

TEST_F(FsInfoTest, ReadOnlyExt4VolumeFromTheMountTable)
{
    Appliance::MakeDirs("/volume2");
    // The table is made up, but statfs still runs on the real directory. That is why /volume2 is
    // created above, and why the sizes below are checked only for being plausible.
    app.SetProcFile("/proc/mounts", "/dev/md0 / ext4 rw,relatime 0 0\n"
                                    "/dev/md2 /volume1 ext4 ro,relatime,data=ordered 0 0\n"
                                    "/dev/md3 /volume2 ext3 rw,relatime 0 0\n");
    FS_INFO *raw = nullptr;
    ASSERT_EQ(1, FSInfoGet("/volume1", &raw));
    // The owner frees the record even when a fatal check leaves the test early.
    const FsInfoPtr infoOwner(raw);
    const FS_INFO *info = infoOwner.get();
    ASSERT_NE(nullptr, info);
    EXPECT_STREQ("/volume1", info->path);
    EXPECT_STREQ("/dev/md2", info->device);
    EXPECT_EQ(FS_ACCESS_RO, info->access);
    EXPECT_EQ(FS_TYPE_EXT4, info->type);
    EXPECT_GT(info->total, 0u);
    EXPECT_LE(info->available, info->total);

    // Not ext4 by mount type: the statfs magic (here the appliance's tmpfs)
    // decides, and tmpfs counts as ext3.
    ASSERT_EQ(1, FSInfoGet("/volume2", &raw));
    // raw has been overwritten by the second call. The first record is not lost, since infoOwner
    // already holds it.
    const FsInfoPtr secondOwner(raw);
    const FS_INFO *second = secondOwner.get();
    EXPECT_EQ(FS_ACCESS_RW, second->access);
    EXPECT_EQ(FS_TYPE_EXT3, second->type);
}

TEST_F(FsInfoTest, PathsThatAreNotReported)
{
    Appliance::MakeDirs("/volume3");
    app.SetProcFile("/proc/mounts", "/dev/md0 / ext4 rw 0 0\n"
                                    "none /volume3 aufs rw 0 0\n"
                                    "/dev/md9 /volume9 ext4 rw 0 0\n");
    struct Case {
        const char *name;
        const char *path;
    } cases[] = {
        {"no mount point", "/volume1"},
        {"a folder below a mount point", "/volume1/share"},
        {"an aufs mount", "/volume3"},
        {"listed but missing, so statfs fails", "/volume9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An invalid non-null start value shows that FSInfoGet itself writes null when it has
        // nothing to report. The result is 0 in these cases, which keeps them apart from the -1
        // for refused arguments.
        FS_INFO *raw = reinterpret_cast<FS_INFO *>(0x1);
        EXPECT_EQ(0, FSInfoGet(c.path, &raw));
        EXPECT_EQ(nullptr, raw);
    }
}

TEST_F(FsInfoTest, LaterEntryOfTheSameMountPointWins)
{
    // When something is mounted over an existing mount point, both entries are listed and the
    // later one is what users see. The search therefore cannot stop at the first match: device and
    // access both have to come from the second line.
    app.SetProcFile("/proc/mounts", "/dev/md2 /volume1 ext4 rw 0 0\n"
                                    "/dev/vg1/volume_1 /volume1 btrfs ro 0 0\n");
    FS_INFO *raw = nullptr;
    ASSERT_EQ(1, FSInfoGet("/volume1", &raw));
    const FsInfoPtr infoOwner(raw);
    const FS_INFO *info = infoOwner.get();
    EXPECT_STREQ("/dev/vg1/volume_1", info->device);
    EXPECT_EQ(FS_ACCESS_RO, info->access);
}

TEST_F(FsInfoTest, RefusedArguments)
{
    FS_INFO *raw = nullptr;
    EXPECT_EQ(-1, FSInfoGet(nullptr, &raw));
    EXPECT_EQ(-1, FSInfoGet("/volume1", nullptr));
    EXPECT_TRUE(app.Logged("bad parameter"));
}

TEST_F(FsInfoTest, RealTmpfsVolumeSizesAndType)
{
    // No table is set up here, so the mount is a real one and the figures are exact: 4 MiB in
    // total, less the 1 MiB file, leaves 3 MiB available.
    MountTmpfs("/volume1", "size=4m");
    Appliance::WriteFile("/volume1/data", std::string(1 << 20, 'x'));
    FS_INFO *raw = nullptr;
    ASSERT_EQ(1, FSInfoGet("/volume1", &raw));
    const FsInfoPtr infoOwner(raw);
    const FS_INFO *info = infoOwner.get();
    EXPECT_STREQ("tmpfs", info->device);
    EXPECT_EQ(4ull << 20, info->total);
    EXPECT_EQ(3ull << 20, info->available);
    EXPECT_EQ(FS_TYPE_EXT3, info->type);
}

// The items of a list, in order.
std::vector<std::string> Items(const VLIBC_SZ_LIST *list)
{
    std::vector<std::string> items;
    for (int i = 0; i < list->count; ++i) {
        // The strings are copied, so the result can outlive the list.
        items.emplace_back(VLIBCSzListGet(list, i));
    }
    return items;
}

using ListPtr = vlibc::OwnedList;

ListPtr List(std::initializer_list<const char *> items)
{
    VLIBC_SZ_LIST *list = VLIBCSzListAlloc(0);
    for (const char *item : items) {
        // The push takes the address of the list pointer and may replace it. The owner is
        // therefore made only after the last push, when the pointer is final.
        VLIBCSzListPush(&list, item);
    }
    return ListPtr(list);
}

TEST_F(FsInfoTest, ManyMountPointsInOneCall)
{
    Appliance::MakeDirs("/volume2");
    app.SetProcFile("/proc/mounts", "/dev/md0 / ext4 rw 0 0\n"
                                    "/dev/md2 /volume1 ext4 rw 0 0\n"
                                    "/dev/md3 /volume2 btrfs ro 0 0\n");
    // The order differs from the table's and one path is not mounted, so the test can tell that
    // results are placed by request and not by table line.
    const ListPtr paths = List({"/volume2", "/", "/volume9", "/volume1"});
    FS_INFO **infos = nullptr;
    // The result counts the records found, 3, while the array has one slot per path, 4. A loop
    // over the array has to run to the number of paths and skip the null slots.
    ASSERT_EQ(3, FSInfoGetAll(paths.get(), &infos));
    ASSERT_NE(nullptr, infos);
    const char *devices[] = {"/dev/md3", "/dev/md0", nullptr, "/dev/md2"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        if (!devices[i]) {
            EXPECT_EQ(nullptr, infos[i]);
            continue;
        }
        ASSERT_NE(nullptr, infos[i]);
        EXPECT_STREQ(devices[i], infos[i]->device);
        EXPECT_STREQ(VLIBCSzListGet(paths.get(), i), infos[i]->path);
        // Each record is released by itself, and the array that held them goes to plain free()
        // afterwards.
        FSInfoFree(infos[i]);
    }
    std::free(infos);

    EXPECT_EQ(-1, FSInfoGetAll(nullptr, &infos));
    EXPECT_EQ(-1, FSInfoGetAll(paths.get(), nullptr));
    EXPECT_TRUE(app.Logged("null input found in FSInfoGetAll()"));
}

TEST_F(FsInfoTest, MountPointsByPrefixAndAccess)
{
    app.SetProcFile("/proc/mounts", "/dev/md0 / ext4 rw 0 0\n"
                                    "/dev/md2 /volume1 ext4 rw,relatime 0 0\n"
                                    "none /volume1/@eaDir aufs rw 0 0\n"
                                    "/dev/md3 /volume2 btrfs ro,relatime 0 0\n"
                                    "/dev/sdq1 /volumeUSB1/usbshare vfat rw 0 0\n"
                                    "tmpfs /tmp tmpfs ro 0 0\n");
    // The prefix is compared as plain text, so "/volume" also takes in /volumeUSB1/usbshare. A
    // null prefix matches any path. Access 0 means no restriction, and so does giving both bits.
    const FS_PATH_FILTER rwVolumes = {"/volume", FS_ACCESS_RW};
    const FS_PATH_FILTER roVolumes = {"/volume", FS_ACCESS_RO};
    const FS_PATH_FILTER allVolumes = {"/volume", 0};
    const FS_PATH_FILTER bothVolumes = {"/volume", FS_ACCESS_RW | FS_ACCESS_RO};
    const FS_PATH_FILTER usb = {"/volumeUSB", 0};
    const FS_PATH_FILTER readOnly = {nullptr, FS_ACCESS_RO};
    struct Case {
        const char *name;
        const FS_PATH_FILTER *filter;
        std::vector<std::string> paths;
    } cases[] = {
        {"no filter", nullptr, {"/", "/volume1", "/volume2", "/volumeUSB1/usbshare", "/tmp"}},
        {"read-write volumes", &rwVolumes, {"/volume1", "/volumeUSB1/usbshare"}},
        {"read-only volumes", &roVolumes, {"/volume2"}},
        {"all volumes", &allVolumes, {"/volume1", "/volume2", "/volumeUSB1/usbshare"}},
        {"both bits", &bothVolumes, {"/volume1", "/volume2", "/volumeUSB1/usbshare"}},
        {"USB", &usb, {"/volumeUSB1/usbshare"}},
        {"read-only anywhere", &readOnly, {"/volume2", "/tmp"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An item already in the list shows that the paths are appended and that earlier content
        // survives.
        ListPtr list = List({"kept"});
        // The call takes the pointer by address and may change it, so the owner lets go first and
        // takes back whatever comes out.
        VLIBC_SZ_LIST *raw = list.release();
        EXPECT_EQ(0, VEXAFSPathEnum(c.filter, &raw));
        list.reset(raw);
        std::vector<std::string> expected = {"kept"};
        expected.insert(expected.end(), c.paths.begin(), c.paths.end());
        EXPECT_EQ(expected, Items(list.get()));
    }
    EXPECT_EQ(-1, VEXAFSPathEnum(nullptr, nullptr));
    // A null list is refused just like a null address: the caller has to allocate the list
    // beforehand.
    VLIBC_SZ_LIST *none = nullptr;
    EXPECT_EQ(-1, VEXAFSPathEnum(nullptr, &none));
    EXPECT_TRUE(app.Logged("bad parameter"));
}

using FsAvailTest = vexasim::ApplianceTest;

TEST_F(FsAvailTest, MatchesDfOnASizeLimitedVolume)
{
    MountTmpfs("/volume1", "size=8m");
    Appliance::WriteFile("/volume1/a", std::string(3 << 20, 'a'));
    Appliance::MakeDirs("/volume1/share");
    // df prints a heading line and then the figure in bytes. The text after the first newline is
    // the number, and stoull skips the blanks in front of it.
    const vexasim::RunResult df = app.Run({"/usr/bin/df", "-B1", "--output=avail", "/volume1/share"});
    ASSERT_EQ(0, df.status) << df.err;
    const std::string figure = df.out.substr(df.out.find('\n') + 1);
    EXPECT_EQ(std::stoull(figure), VEXAGetFSAvailSize("/volume1/share"));
    // 8 MiB less the 3 MiB file leaves 5 MiB, and the mount point gives the same answer as the
    // folder below it.
    EXPECT_EQ(5ull << 20, VEXAGetFSAvailSize("/volume1"));
}

TEST_F(FsAvailTest, FailuresGiveZero)
{
    EXPECT_EQ(0u, VEXAGetFSAvailSize("/no/such/path"));
    // This has to be checked before the null call, which does log the text. A path that does not
    // exist gives 0 without a complaint about parameters.
    EXPECT_FALSE(app.Logged("bad parameter"));
    EXPECT_EQ(0u, VEXAGetFSAvailSize(nullptr));
    EXPECT_TRUE(app.Logged("VEXAGetFSAvailSize("));
    EXPECT_TRUE(app.Logged(")bad parameter"));
}

using FsMountTableTest = vexasim::ApplianceTest;

TEST_F(FsMountTableTest, EntryOfExactlyThePath)
{
    app.SetProcFile("/proc/mounts", "/dev/md0 / ext4 rw 0 0\n"
                                    "/dev/md2 /volume1 btrfs rw 0 0\n"
                                    "/dev/sdq1 /volumeUSB1/usbshare vfat rw 0 0\n"
                                    "tmpfs /tmp tmpfs rw 0 0\n"
                                    "gl:/v /volumeGluster1 fuse.glusterfs rw 0 0\n");
    struct Case {
        const char *path;
        int expected;
    } cases[] = {
        {"/", FS_TYPE_EXT4},
        {"/volume1", FS_TYPE_BTRFS},
        {"/volume1///", FS_TYPE_BTRFS},
        {"/volume1/share", FS_TYPE_NOT_MOUNTED},
        {"/volume10", FS_TYPE_NOT_MOUNTED},
        {"/volumeUSB1/usbshare", FS_TYPE_VFAT},
        {"/tmp", FS_TYPE_OTHER},
        {"/volumeGluster1", FS_TYPE_OTHER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.expected, VEXAFSIsInMountTable(c.path));
    }

    // "volume1" is a relative name, so it means /volume1 only while the working directory is the
    // root.
    ASSERT_EQ(0, chdir("/"));
    EXPECT_EQ(1, VEXAFSDirIsMntPoint("volume1"));
    EXPECT_EQ(1, VEXAFSDirIsMntPoint("/tmp"));
    EXPECT_EQ(0, VEXAFSDirIsMntPoint("volume2"));
    EXPECT_EQ(0, VEXAFSDirIsMntPoint("/volume1/share"));
}

TEST_F(FsMountTableTest, RefusedArguments)
{
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(-1, VEXAFSIsInMountTable(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // The code is cleared again, or the value left by the first call would satisfy the second
    // check.
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(-1, VEXAFSDirIsMntPoint(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(FsMountTableTest, DeviceOfTheVolumeThatHoldsAPath)
{
    for (const char *dir : {"/volume1/share", "/volume10/share", "/volume2/x", "/volume3"}) {
        Appliance::MakeDirs(dir);
    }
    Appliance::WriteFile("/volume10/share/file", "x");
    // The link lies on /volume1 but leads to /volume10. It has to be resolved before the volume is
    // chosen, so /dev/md3 is expected and not /dev/md2.
    ASSERT_EQ(0, symlink("/volume10/share", "/volume1/link"));
    app.SetProcFile("/proc/mounts", "/dev/md0 / ext4 rw 0 0\n"
                                    "/dev/md2 /volume1 ext4 rw 0 0\n"
                                    "/dev/md3 /volume10 btrfs rw 0 0\n"
                                    "none /volume2 aufs rw 0 0\n");
    // /volume10 must not be taken for /volume1. A path under /dev comes back unchanged. /volume3
    // exists but has no table entry, and it fails instead of falling back to the root's /dev/md0.
    // The aufs volume fails as well.
    struct Case {
        const char *path;
        int ret;
        const char *device;
    } cases[] = {
        {"/volume10/share/file", 0, "/dev/md3"},
        {"/volume10", 0, "/dev/md3"},
        {"/volume1/share", 0, "/dev/md2"},
        {"/volume1/link", 0, "/dev/md3"},
        {"/dev/mapper/cachedev_0", 0, "/dev/mapper/cachedev_0"},
        {"/volume2/x", -1, ""},
        {"/volume3", -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        char dev[64] = "";
        EXPECT_EQ(c.ret, VEXAFSVolPathToDevPath(c.path, dev, sizeof(dev)));
        // After a failure the content of the buffer is left open.
        if (c.ret == 0) {
            EXPECT_STREQ(c.device, dev);
        }
    }

    char dev[64];
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(-1, VEXAFSVolPathToDevPath("/volume1/missing", dev, sizeof(dev)));
    EXPECT_EQ(VLIBC_ERR_EXEC, VLIBCErrorCodeGet());
    // "/dev/md3" has 8 characters and needs 9 bytes with its terminator, so it misses by one. The
    // call fails instead of handing out a shortened device name.
    char small[8];
    EXPECT_EQ(-1, VEXAFSVolPathToDevPath("/volume10/share", small, sizeof(small)));
}

TEST_F(FsMountTableTest, MountPointThatHoldsAPath)
{
    // This mount is real, so the directories have to be made after it. Made before, they would be
    // hidden under the new tmpfs.
    MountTmpfs("/volume1", "size=1m");
    Appliance::MakeDirs("/volume1/a/b");
    Appliance::WriteFile("/volume1/a/file", "x");
    struct Case {
        const char *path;
        const char *mountPoint;
    } cases[] = {
        {"/volume1/a/b", "/volume1"},
        {"/volume1/a/file", "/volume1"},
        {"/volume1", "/volume1"},
        {"/etc", "/"},
        {"/", "/"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        char mnt[256] = "";
        EXPECT_EQ(0, VEXAFSMntPathGet(c.path, mnt, sizeof(mnt)));
        EXPECT_STREQ(c.mountPoint, mnt);
    }
    char mnt[256];
    // The path has to exist. The call does not climb to the nearest existing parent, which would
    // have given /volume1.
    EXPECT_EQ(-1, VEXAFSMntPathGet("/volume1/none/deeper", mnt, sizeof(mnt)));
    // From here "b" means /volume1/a/b, which shows that relative paths work too.
    ASSERT_EQ(0, chdir("/volume1/a"));
    EXPECT_EQ(0, VEXAFSMntPathGet("b", mnt, sizeof(mnt)));
    EXPECT_STREQ("/volume1", mnt);
}

TEST_F(FsMountTableTest, TypeOfThePathsFileSystem)
{
    MountTmpfs("/volume1", "size=1m");
    Appliance::MakeDirs("/volume1/share");
    EXPECT_EQ(FS_TYPE_EXT3, VEXAGetFSType(0, "/volume1/share", 0));
    EXPECT_EQ(FS_TYPE_UNKNOWN, VEXAGetFSType(0, "/volume1/missing", 0));
    EXPECT_EQ(FS_TYPE_UNKNOWN, VEXAGetFSType(0, nullptr, 0));
    // With the last argument 1, a missing or null path still gets a type, where 0 gave
    // FS_TYPE_UNKNOWN for both. The working directory is moved onto the tmpfs first, and tmpfs
    // counts as ext3.
    ASSERT_EQ(0, chdir("/volume1/share"));
    EXPECT_EQ(FS_TYPE_EXT3, VEXAGetFSType(0, "/volume1/missing", 1));
    EXPECT_EQ(FS_TYPE_EXT3, VEXAGetFSType(0, nullptr, 1));
    // /proc answers with a magic outside the table.
    EXPECT_EQ(FS_TYPE_UNKNOWN, VEXAGetFSType(0, "/proc", 0));
}

using FsDiskTypeTest = vexasim::ApplianceTest;

TEST_F(FsDiskTypeTest, TypeFromTheMagicOnDisk)
{
    struct Case {
        const char *name;
        std::string image;
        int type;
        int code; // checked when the type is -1
    } cases[] = {
        {"ext3 without extents", Image(4096, {{1080, Le16(0xEF53)}, {1120, Le32(0x02)}}), FS_TYPE_EXT3, VLIBC_ERR_NONE},
        {"ext4 with extents", Image(4096, {{1080, Le16(0xEF53)}, {1120, Le32(0x2C2)}}), FS_TYPE_EXT4, VLIBC_ERR_NONE},
        {"HFS+", Image(4096, {{1024, "H+"}}), FS_TYPE_HFSPLUS, VLIBC_ERR_NONE},
        {"HFSX", Image(4096, {{1024, "HX"}}), FS_TYPE_HFSPLUS, VLIBC_ERR_NONE},
        {"btrfs", Image(70000, {{65600, "_BHRfS_M"}}), FS_TYPE_BTRFS, VLIBC_ERR_NONE},
        {"zfs", Image(140000, {{135168, Le32(0x00BAB10C)}}), FS_TYPE_ZFS, VLIBC_ERR_NONE},
        {"nothing known", Image(140000, {{65600, "_BHRfS_X"}}), FS_TYPE_UNKNOWN, VLIBC_ERR_NOT_SUPPORTED},
        {"too short for the btrfs block", Image(4096, {}), FS_TYPE_UNKNOWN, VLIBC_ERR_READ},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // An ordinary file plays the device, and each case writes it anew. Image sizes matter: the
        // 4096-byte ext and HFS+ images must be recognised before the btrfs block is needed, and
        // the 70000-byte btrfs image ends before the ZFS offset. The last case shows what a read
        // past the end gives, VLIBC_ERR_READ, while a full-length image with no match gives
        // VLIBC_ERR_NOT_SUPPORTED.
        Appliance::WriteFile("/dev/sdq1", c.image);
        VLIBCErrorCodeSet(VLIBC_ERR_NONE);
        EXPECT_EQ(c.type, VEXAFSTypeGetFromDisk("/dev/sdq1"));
        if (c.type == FS_TYPE_UNKNOWN) {
            EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        }
    }
}

TEST_F(FsDiskTypeTest, VolumePathAndFailures)
{
    // 0x40 is the extents bit on its own, enough for ext4. The folder is first traced to /dev/md2
    // through the mount table, and then that device is read.
    Appliance::WriteFile("/dev/md2", Image(4096, {{1080, Le16(0xEF53)}, {1120, Le32(0x40)}}));
    Appliance::MakeDirs("/volume1/share");
    app.SetProcFile("/proc/mounts", "/dev/md2 /volume1 ext4 rw 0 0\n/dev/md7 /volume7 ext4 rw 0 0\n");
    EXPECT_EQ(FS_TYPE_EXT4, VEXAFSTypeGetFromDisk("/volume1/share"));

    // The table leads /volume7 to /dev/md7, which this test does not create, so the lookup
    // succeeds and opening the device is what fails.
    Appliance::MakeDirs("/volume7");
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(-1, VEXAFSTypeGetFromDisk("/volume7"));
    EXPECT_EQ(VLIBC_ERR_OPEN, VLIBCErrorCodeGet());
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(-1, VEXAFSTypeGetFromDisk(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // The log text is compared letter for letter, with NULL in its expanded form, so any change to
    // the message has to be made here as well.
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != szPath)=[0]"));
}

TEST_F(FsDiskTypeTest, FileSystemsMadeByMkfs)
{
    struct Case {
        const char *tool;
        int type;
    } cases[] = {
        {"/usr/sbin/mkfs.ext3", FS_TYPE_EXT3},
        {"/usr/sbin/mkfs.ext4", FS_TYPE_EXT4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tool);
        // Here the real tools write the superblock, which checks the offsets and the extents bit
        // of the handmade images above. -F is needed because the target is an ordinary file and
        // not a block device.
        Appliance::WriteFile("/dev/sdq5", std::string(8 << 20, '\0'));
        const vexasim::RunResult made = app.Run({c.tool, "-q", "-F", "/dev/sdq5"});
        ASSERT_EQ(0, made.status) << made.err;
        EXPECT_EQ(c.type, VEXAFSTypeGetFromDisk("/dev/sdq5"));
    }
}

using FsProgressTest = vexasim::ApplianceTest;

TEST_F(FsProgressTest, MkfsStatus)
{
    Appliance::MakeDirs("/tmp/mkfs.progress.dir");
    struct Case {
        const char *name;
        const char *content; // NULL: no file
        int ret;
        int code;
        unsigned long long done;
        unsigned long long total;
    } cases[] = {
        {"counts", "120/4000\n", 0, VLIBC_ERR_NONE, 120, 4000},
        {"counts without newline", "4000/4000", 0, VLIBC_ERR_NONE, 4000, 4000},
        {"one number", "120\n", -1, VEXA_ERR_FS_BAD_PROGRESS, 0, 0},
        {"letters", "abc/def\n", -1, VEXA_ERR_FS_BAD_PROGRESS, 0, 0},
        {"empty", "", -1, VEXA_ERR_FS_BAD_PROGRESS, 0, 0},
        {"missing", nullptr, -1, VLIBC_ERR_NOT_REGULAR, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file of the previous case has to go, or the case without content would read it. An
        // empty file and a missing one give different error codes.
        unlink("/tmp/mkfs.progress.vg1.volume_2");
        if (c.content) {
            Appliance::WriteFile("/tmp/mkfs.progress.vg1.volume_2", c.content);
        }
        VLIBCErrorCodeSet(VLIBC_ERR_NONE);
        // The 7s are markers: on failure both outputs must keep them, so a caller never sees a
        // half-read pair such as the 120 of "120\n".
        unsigned long long done = 7;
        unsigned long long total = 7;
        // The progress file is named after the device: "/dev/" is dropped and the remaining slash
        // becomes a dot, so /dev/vg1/volume_2 leads to mkfs.progress.vg1.volume_2.
        EXPECT_EQ(c.ret, VEXAFSMkfsStatusGet("/dev/vg1/volume_2", &done, &total));
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        if (c.ret == 0) {
            EXPECT_EQ(c.done, done);
            EXPECT_EQ(c.total, total);
        } else {
            EXPECT_EQ(7u, done);
            EXPECT_EQ(7u, total);
        }
    }
    unsigned long long done;
    unsigned long long total;
    EXPECT_EQ(-1, VEXAFSMkfsStatusGet("/volume2/dir", &done, &total));
    EXPECT_EQ(-1, VEXAFSMkfsStatusGet("/dev/md2", nullptr, &total));
}

// The process table is this machine's, where any other test may be running
// a resize: the appliance's lister is a fake that shows the processes of
// each case.
class FsExpandTest : public vexasim::ApplianceTest {
protected:
    // Call this before the function under test. The heading is added here, so lines should hold
    // only process rows, each ending in a newline.
    void Processes(const std::string &lines)
    {
        vexasim::FakeSpec spec;
        spec.responses = {{0, "  PID USER       COMMAND\n" + lines, ""}};
        app.InstallFake("/bin/ps", spec);
    }

    // Seconds that a call takes.
    template <class F> static double Timed(F call)
    {
        // The steady clock is not affected by changes to the system time, which could otherwise
        // break the limits checked below.
        const auto start = std::chrono::steady_clock::now();
        call();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

TEST_F(FsExpandTest, PercentOfARunningResize)
{
    Processes("  812 root       /sbin/resize2fs -p /dev/vg1/volume_1\n");
    struct Case {
        const char *content;
        // The number at the start of the text counts and the rest is ignored, so "7.25abc" gives
        // 7.25. An empty file reads as 0 and is still a success while the resize runs.
        float percent;
    } cases[] = {
        {"42.5\n", 42.5f},
        {"100", 100.0f},
        {"", 0.0f},
        {"7.25abc", 7.25f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.content);
        Appliance::WriteFile("/tmp/resize2fs.progress.vg1.volume_1", c.content);
        // -1 is no valid percentage, so the 0 expected for the empty file must have been written
        // by the call.
        float percent = -1;
        EXPECT_EQ(0, VEXAFSExpandProgress("/dev/vg1/volume_1", &percent));
        EXPECT_FLOAT_EQ(c.percent, percent);
    }
    EXPECT_FALSE(app.Calls("/bin/ps").empty());
}

TEST_F(FsExpandTest, NoResizeRunningGivesUpAfterAboutFourSeconds)
{
    Processes("    1 root       /sbin/init\n  900 root       /usr/sbin/sshd\n");
    // A usable figure is there on purpose. With no resize2fs among the processes it must not be
    // reported, and percent keeps its 13.
    Appliance::WriteFile("/tmp/resize2fs.progress.md2", "50\n");
    float percent = 13;
    int ret = 0;
    const double seconds = Timed([&] { ret = VEXAFSExpandProgress("/dev/md2", &percent); });
    EXPECT_EQ(-1, ret);
    EXPECT_FLOAT_EQ(13, percent);
    // The limits are wide because the wait depends on the machine's load. The lower one shows that
    // the call keeps trying for a while before it gives up.
    EXPECT_GE(seconds, 3.5);
    EXPECT_LT(seconds, 8);
}

TEST_F(FsExpandTest, RunningResizeWithoutAFigureIsNotWaitedForEver)
{
    Processes("  812 root       /sbin/resize2fs -p /dev/md2\n");
    struct Case {
        const char *name;
        const char *content; // NULL: no progress file
        // The two cases end alike but differ in the output: without a progress file percent is set
        // to 0, while a negative figure is rejected and leaves the 13 in place.
        float percent;
    } cases[] = {
        {"no progress file", nullptr, 0},
        {"a negative figure", "-3\n", 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink("/tmp/resize2fs.progress.md2");
        if (c.content) {
            Appliance::WriteFile("/tmp/resize2fs.progress.md2", c.content);
        }
        float percent = 13;
        int ret = 0;
        VLIBCErrorCodeSet(VLIBC_ERR_NONE);
        const double seconds = Timed([&] { ret = VEXAFSExpandProgress("/dev/md2", &percent); });
        EXPECT_EQ(-1, ret);
        EXPECT_EQ(VLIBC_ERR_TIMEOUT, VLIBCErrorCodeGet());
        EXPECT_FLOAT_EQ(c.percent, percent);
        // With the resize listed, the wait is longer than the roughly four seconds without one. It
        // still has to end, and VLIBC_ERR_TIMEOUT tells the caller why.
        EXPECT_GE(seconds, 9);
        EXPECT_LT(seconds, 20);
    }
    EXPECT_TRUE(app.Logged("percent is illegal after fget and atof, progress file /tmp/resize2fs.progress.md2"));
}

TEST_F(FsExpandTest, RefusedArguments)
{
    float percent;
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    // Both pointers are required. percent can stay uninitialised because nothing here reads it.
    EXPECT_EQ(-1, VEXAFSExpandProgress(nullptr, &percent));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VEXAFSExpandProgress("/dev/md2", nullptr));
}

} // namespace
