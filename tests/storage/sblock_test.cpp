// The per-disk block: hand-made blocks of every version read and written
// byte for byte, the old byte order, damaged blocks, erasing, the disks the
// writer skips and the disks it refuses because their partitions would be
// overwritten.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "port_fixture.h"
#include "raid_fixture.h"
#include "vexa/sblock.h"
#include "vexa/space.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"

namespace {

// Start of the block on a disk; the offsets in kLayouts are counted from here. The sizes used
// further down fix it at byte 20480, sector 40: a version-5 block with two arrays is 1628 + 128 =
// 1756 bytes long and ends at byte 22236. The hand-built images, the byte comparisons and the
// sector numbers of the overlap test all rest on this position.
constexpr size_t kAt = VEXA_BLOCK_OFFSET;
// 2 MiB, so that partition 1 at its default sector 2048 (byte 1048576) starts in the middle of the
// image. Data therefore exists on both sides of that border, and a read that crosses it does not
// simply hit the end of the file.
constexpr size_t kDiskBytes = 2 << 20;

using Block = vlibc::Owned<VEXA_BLOCK, VEXASpaceBlockFree>;
using List = vlibc::OwnedList;

// Overwrites four bytes in place, most significant first, so 4 becomes 00 00 00 04. The image
// keeps its length, and the caller must pass an offset inside it, since replace throws when the
// offset is past the end.
void PutBe(std::string &img, size_t at, uint32_t v)
{
    // Built by shifts, so the bytes come out the same whatever the byte order of the machine that
    // runs the test.
    const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
    // The length is passed explicitly because the bytes are often zero; without it, replace would
    // treat them as a C string and stop at the first zero.
    img.replace(at, 4, b, 4);
}

// The mirror of PutBe, least significant byte first: 2048 becomes 00 08 00 00. The partition
// tables need this order, and so do the old integers of version 1.
void PutLe(std::string &img, size_t at, uint32_t v)
{
    const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
    img.replace(at, 4, b, 4);
}

// Writes the characters without a terminating zero. The text ends properly only because the image
// is zeroed around it; over a longer earlier text, the tail of the old one would remain.
void PutText(std::string &img, size_t at, std::string_view text)
{
    img.replace(at, text.size(), text);
}

// A zeroed disk whose MS-DOS table has partition 1 at the sector, or no
// table at all for sector 0.
std::string Disk(uint32_t part1Sector = 2048)
{
    // The explicit count makes a string of real zero bytes, all of which count towards size(), so
    // the image can be compared and cut by byte offset.
    std::string img(kDiskBytes, '\0');
    if (part1Sector != 0) {
        // The first entry of an MS-DOS table starts at byte 446: its type is at +4, its first
        // sector at +8 and its sector count at +12, both little-endian. The table counts only with
        // the signature 55 AA at byte 510.
        img[446 + 4] = static_cast<char>(0xFD);
        PutLe(img, 446 + 8, part1Sector);
        PutLe(img, 446 + 12, 4980480);
        img[510] = 0x55;
        img[511] = static_cast<char>(0xAA);
    }
    return img;
}

// A disk with a protective MBR and a GPT whose first entry starts at the
// sector.
std::string GptDisk(uint64_t firstSector)
{
    // Starts without an MS-DOS partition, because the single entry written next is the protective
    // one of type 0xEE, which begins at sector 1 where the GPT header lies.
    std::string img = Disk(0);
    img[446 + 4] = static_cast<char>(0xEE);
    PutLe(img, 446 + 8, 1);
    img[510] = 0x55;
    img[511] = static_cast<char>(0xAA);
    PutText(img, 512, "EFI PART");
    // Header fields at +72, +80 and +84: where the entries start, how many there are and how long
    // each is. Sector 2 is byte 1024, where the first entry is written below. The checksums stay
    // zero, so this table suits only a reader that does not verify them.
    PutLe(img, 512 + 72, 2); // entries at sector 2
    PutLe(img, 512 + 80, 128);
    PutLe(img, 512 + 84, 128);
    PutText(img, 1024, "0123456789abcdef"); // a type GUID
    // The first sector is a 64-bit field at +32 of the entry. Just its low half is written and the
    // high half stays zero, so the argument must fit in 32 bits.
    PutLe(img, 1024 + 32, static_cast<uint32_t>(firstSector));
    return img;
}

// Where each field of a version lies, counted from the start of the block
// (-1: the version has no such field).
struct Layout {
    // The number stored in the block. In kLayouts, version n stands at index n - 1, and the tests
    // below pick their layouts by that index.
    int version;
    // Arrived in version 4 together with the description, so Golden and the checks test this one
    // offset for both fields.
    int reuse = -1;
    int description = -1;
    int cross = -1;
    int cacheMode = -1;
    int cacheUuid = -1;
    int lvm;
    int vgPath;
    int vgUuid;
    int pvCount;
    int arrayCount = -1;
    int firstArray = -1;
    // The first byte after the block. For version 5 it is 1628 + 2 * 64 = 1756, as each array UUID
    // takes a 64-byte field; version 1 has no array list and ends after its PV count at 716 + 4 =
    // 720.
    size_t size; // bytes with the two arrays of the golden block
};

// Each new field pushes back what follows it. Version 3 inserts a 4-byte integer at 328, so lvm
// moves from 328 to 332. Version 4 puts 128 + 512 bytes of text before it, and version 5 adds 4 +
// 256 bytes after it, which moves lvm from 972 to 1232. A wrong offset here would make the golden
// images wrong, not just the checks.
const Layout kLayouts[] = {
    {.version = 1, .lvm = 328, .vgPath = 332, .vgUuid = 460, .pvCount = 716, .size = 720},
    {.version = 2,
     .lvm = 328,
     .vgPath = 332,
     .vgUuid = 460,
     .pvCount = 716,
     .arrayCount = 720,
     .firstArray = 724,
     .size = 724 + 128},
    {.version = 3,
     .cross = 328,
     .lvm = 332,
     .vgPath = 336,
     .vgUuid = 464,
     .pvCount = 720,
     .arrayCount = 724,
     .firstArray = 728,
     .size = 728 + 128},
    {.version = 4,
     .reuse = 328,
     .description = 456,
     .cross = 968,
     .lvm = 972,
     .vgPath = 976,
     .vgUuid = 1104,
     .pvCount = 1360,
     .arrayCount = 1364,
     .firstArray = 1368,
     .size = 1368 + 128},
    {.version = 5,
     .reuse = 328,
     .description = 456,
     .cross = 968,
     .cacheMode = 972,
     .cacheUuid = 976,
     .lvm = 1232,
     .vgPath = 1236,
     .vgUuid = 1364,
     .pvCount = 1620,
     .arrayCount = 1624,
     .firstArray = 1628,
     .size = 1628 + 128},
};

// The golden block of a layout on a fresh disk: every field it has set.
std::string Golden(const Layout &l)
{
    // The default partition 1 at sector 2048 leaves room for the block, so an image made here can
    // also be compared with a disk the writer has filled.
    std::string img = Disk();
    PutText(img, kAt, "VEXAMARK_SUPER_BLOCK");
    // These four fields lie at the same place in all versions: magic at 0, version at 64, space
    // type at 68 and reference at 72, whose field runs to 328. A reader can thus learn the version
    // before it needs the rest of the layout.
    PutBe(img, kAt + 64, static_cast<uint32_t>(l.version));
    PutBe(img, kAt + 68, 4);
    PutText(img, kAt + 72, "@storage_pool");
    if (l.reuse >= 0) {
        PutText(img, kAt + l.reuse, "reuse-17");
        PutText(img, kAt + l.description, "photos of the year");
    }
    if (l.cross >= 0) {
        PutBe(img, kAt + l.cross, 1);
    }
    if (l.cacheMode >= 0) {
        PutBe(img, kAt + l.cacheMode, 2);
        PutText(img, kAt + l.cacheUuid, "cache-uuid-9");
    }
    // Integers are big-endian here even for version 1. Their values are small, so their first byte
    // is zero, which is the case in which version 1 is read as big-endian too.
    PutBe(img, kAt + l.lvm, 1);
    PutText(img, kAt + l.vgPath, "/dev/vg1");
    PutText(img, kAt + l.vgUuid, "vg-uuid-1");
    PutBe(img, kAt + l.pvCount, 2);
    if (l.arrayCount >= 0) {
        PutBe(img, kAt + l.arrayCount, 2);
        PutText(img, kAt + l.firstArray, "a1b2c3d4:00000001:00000002:00000003");
        PutText(img, kAt + l.firstArray + 64, "e5f6a7b8:00000004:00000005:00000006");
    }
    return img;
}

class SpaceBlockTest : public storage_test::PortTest {
protected:
    // The base fixture must come first, as the defaults are written into the environment it sets
    // up.
    void SetUp() override
    {
        PortTest::SetUp();
        WriteDefaults();
    }

    // Builds an owned list from literals. Used as Disks({...}).get() inside a call, the list lives
    // until the end of that full expression, so the pointer is good for the call but must not be
    // kept after it.
    static List Disks(std::initializer_list<const char *> paths)
    {
        List list(VLIBCSzListAlloc(512));
        for (const char *p : paths) {
            VLIBCSzListPush(list.ptr(), p);
        }
        return list;
    }
};

// Runs each layout in both directions: the reader decodes a hand-made image, then the writer
// encodes the same block onto an empty disk. Comparing with the hand-made bytes catches an error
// that reader and writer share, which a plain round trip would miss.
TEST_F(SpaceBlockTest, GoldenBlocksOfEveryVersionAreReadAndWrittenByteForByte)
{
    for (const Layout &l : kLayouts) {
        SCOPED_TRACE("version " + std::to_string(l.version));
        const std::string golden = Golden(l);
        app.WriteFile("/dev/sdb", golden);
        Block block(VEXASpaceBlockAlloc());
        // The reader's result has three values: 1 when a block was read, 0 when the disk has none
        // and -1 on an error.
        ASSERT_EQ(1, VEXASpaceDiskBlockGet("/dev/sdb", block.get()));

        EXPECT_STREQ("VEXAMARK_SUPER_BLOCK", block->magic);
        EXPECT_EQ(l.version, block->version);
        EXPECT_EQ(4, block->spaceType);
        EXPECT_STREQ("@storage_pool", block->reference);
        // A field that the version lacks must read as empty text or zero; the cache mode is the
        // exception and gets its own constant for "none".
        EXPECT_STREQ(l.reuse >= 0 ? "reuse-17" : "", block->reuseSpaceId);
        EXPECT_STREQ(l.reuse >= 0 ? "photos of the year" : "", block->description);
        EXPECT_EQ(l.cross >= 0 ? 1 : 0, block->crossEbox);
        EXPECT_EQ(l.cacheMode >= 0 ? 2 : VEXA_BLOCK_CACHE_MODE_NONE, block->cacheMode);
        EXPECT_STREQ(l.cacheMode >= 0 ? "cache-uuid-9" : "", block->cacheUuid);
        EXPECT_EQ(1, block->lvm);
        EXPECT_STREQ("/dev/vg1", block->vgPath);
        EXPECT_STREQ("vg-uuid-1", block->vgUuid);
        EXPECT_EQ(2, block->designedPvCount);
        if (l.arrayCount >= 0) {
            ASSERT_EQ(2, block->pArrayUuids->count);
            EXPECT_STREQ("a1b2c3d4:00000001:00000002:00000003", VLIBCSzListGet(block->pArrayUuids, 0));
            EXPECT_STREQ("e5f6a7b8:00000004:00000005:00000006", VLIBCSzListGet(block->pArrayUuids, 1));
        } else {
            EXPECT_EQ(0, block->pArrayUuids->count);
        }

        // Written back in its own version to a fresh disk, the disk equals
        // the golden one: every byte of the block and nothing beyond it.
        app.WriteFile("/dev/sdc", Disk());
        ASSERT_EQ(0, VEXASpaceDiskBlockSet(Disks({"/dev/sdc"}).get(), block.get()));
        const std::string written = app.ReadFile("/dev/sdc");
        // The sizes must match before the comparison below, because std::mismatch walks the second
        // string for the full length of the first.
        ASSERT_EQ(golden.size(), written.size());
        EXPECT_TRUE(golden == written) << "first difference at byte "
                                       << std::mismatch(golden.begin(), golden.end(), written.begin()).first -
                                              golden.begin();
        // The next 64 bytes are where a third array UUID would stand, so this shows that the
        // writer adds no extra entry.
        EXPECT_EQ(std::string(64, '\0'), written.substr(kAt + l.size, 64));
    }
}

// The byte order is chosen for each integer, not for the whole block: a non-zero first byte means
// little-endian, a zero one big-endian. 10 00 00 00 is therefore 16, while 00 00 00 03 in the same
// block is 3.
TEST_F(SpaceBlockTest, VersionOneIntegersWithANonZeroFirstByteAreLittleEndian)
{
    std::string img = Disk();
    PutText(img, kAt, "VEXAMARK_SUPER_BLOCK");
    PutLe(img, kAt + 64, 1);  // 01 00 00 00
    PutLe(img, kAt + 68, 16); // 10 00 00 00
    PutText(img, kAt + 72, "@unused");
    PutLe(img, kAt + 328, 1);
    PutBe(img, kAt + 716, 3); // 00 00 00 03 stays big-endian
    app.WriteFile("/dev/sdb", img);

    Block block(VEXASpaceBlockAlloc());
    // The image was written to /dev/sdb but is read through a partition path, so the reader must
    // go from the partition to its whole disk.
    ASSERT_EQ(1, VEXASpaceDiskBlockGet("/dev/sdb3", block.get()));
    EXPECT_EQ(1, block->version);
    EXPECT_EQ(16, block->spaceType);
    EXPECT_EQ(1, block->lvm);
    EXPECT_EQ(3, block->designedPvCount);
    EXPECT_STREQ("@unused", block->reference);
}

TEST_F(SpaceBlockTest, FromVersionTwoOnIntegersAreAlwaysBigEndian)
{
    // Index 1 is version 2, the first one without the byte order rule of version 1. Under that
    // rule, the bytes 01 00 00 00 would read as 1 instead of 16777216.
    std::string img = Golden(kLayouts[1]);
    PutBe(img, kAt + 68, 0x01000000); // big-endian although its first byte is not zero
    app.WriteFile("/dev/sdb", img);
    Block block(VEXASpaceBlockAlloc());
    ASSERT_EQ(1, VEXASpaceDiskBlockGet("/dev/sdb", block.get()));
    EXPECT_EQ(0x01000000, block->spaceType);
}

// Separates "no block" from "damaged block". A wrong magic or version 0 gives 0, as on an empty
// disk, whereas a version above 5 or a block that cannot be read in full gives -1 and a log
// message.
TEST_F(SpaceBlockTest, DisksWithoutABlockOrWithADamagedOne)
{
    struct Case {
        const char *name;
        std::string disk;
        int result;
        const char *logged = nullptr;
    };
    std::string otherMagic = Golden(kLayouts[4]);
    // Same length as the real magic with just the last letter changed, so a comparison of a mere
    // prefix would let it through.
    PutText(otherMagic, kAt, "VEXAMARK_SUPER_BLOCX");
    std::string version0 = Golden(kLayouts[4]);
    PutBe(version0, kAt + 64, 0);
    std::string version6 = Golden(kLayouts[4]);
    PutBe(version6, kAt + 64, 6);
    // A count far beyond what the disk could hold is refused at once
    // instead of being read UUID after UUID.
    std::string hugeCount = Golden(kLayouts[4]);
    // 1624 is where version 5 keeps its array count. Read as a signed 32-bit number this value is
    // -16, so a check for an upper limit alone could miss it.
    PutBe(hugeCount, kAt + 1624, 0xFFFFFFF0);
    std::string pastPartition1 = Golden(kLayouts[4]);
    // 16384 UUIDs of 64 bytes fill 1 MiB by themselves. Starting at byte 20480 + 1628 = 22108,
    // they end at 1070684, past partition 1 at 1048576 but still inside the 2 MiB image, so the
    // end of the file cannot be what stops the reader.
    PutBe(pastPartition1, kAt + 1624, (1 << 20) / 64);
    const Case cases[] = {
        {.name = "zeroed disk", .disk = Disk(), .result = 0},
        {.name = "other magic", .disk = otherMagic, .result = 0},
        {.name = "version 0", .disk = version0, .result = 0},
        {.name = "version 6", .disk = version6, .result = -1, .logged = "bad vexablock version 6 of /dev/sdb"},
        {.name = "huge array count",
         .disk = hugeCount,
         .result = -1,
         .logged = "failed to read RAID Count from disk vexablock"},
        {.name = "arrays past partition 1",
         .disk = pastPartition1,
         .result = -1,
         .logged = "failed to read vexablock from /dev/sdb"},
        {.name = "disk ends inside the block",
         .disk = Golden(kLayouts[4]).substr(0, kAt + 1000),
         .result = -1,
         .logged = "failed to read space info from disk vexablock"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so that an expected message cannot be left over from an earlier
        // one.
        app.ClearLog();
        app.WriteFile("/dev/sdb", c.disk);
        Block block(VEXASpaceBlockAlloc());
        EXPECT_EQ(c.result, VEXASpaceDiskBlockGet("/dev/sdb", block.get()));
        if (c.logged) {
            EXPECT_TRUE(app.Logged(c.logged));
        }
    }
}

TEST_F(SpaceBlockTest, BootDeviceAndUnknownPortsAreRefused)
{
    // The boot device gets a perfectly good block, so the refusal must come from its path and not
    // from its content.
    app.WriteFile("/dev/vexaboot", Golden(kLayouts[4]));
    Block block(VEXASpaceBlockAlloc());
    EXPECT_EQ(-1, VEXASpaceDiskBlockGet("/dev/vexaboot", block.get()));
    EXPECT_TRUE(app.Logged("bad paramters: disk path: /dev/vexaboot"));
    EXPECT_EQ(-1, VEXASpaceDiskBlockSet(Disks({"/dev/vexaboot"}).get(), block.get()));
    EXPECT_EQ(-1, VEXASpaceDiskBlockGet("/dev/hda", block.get()));
}

TEST_F(SpaceBlockTest, ErasedDisksReadAsWithoutBlock)
{
    app.WriteFile("/dev/sdb", Golden(kLayouts[4]));
    app.WriteFile("/dev/sdc", Golden(kLayouts[2]));
    // One disk is named by a partition and one as a whole, and their blocks differ in version;
    // both must be gone from the whole disk afterwards.
    ASSERT_EQ(0, VEXASpaceDiskBlockRemove(Disks({"/dev/sdb1", "/dev/sdc"}).get()));
    Block block(VEXASpaceBlockAlloc());
    EXPECT_EQ(0, VEXASpaceDiskBlockGet("/dev/sdb", block.get()));
    EXPECT_EQ(0, VEXASpaceDiskBlockGet("/dev/sdc", block.get()));
}

TEST_F(SpaceBlockTest, WholeDiskMembersOfArraysFromMd101OnAreSkipped)
{
    // The member is sdb itself, not a partition of it. Such a disk is passed over when its array
    // number is 101 or more, and the call still succeeds.
    app.MakeDirs("/sys/block/md101/md/dev-sdb");
    app.MakeDirs("/sys/block/md100/md/dev-sdc"); // below 101: written
    app.WriteFile("/dev/sdb", Disk());
    app.WriteFile("/dev/sdc", Disk());
    app.WriteFile("/dev/sdd", Disk());
    app.WriteFile("/dev/sdb", Golden(kLayouts[0]));
    Block block(VEXASpaceBlockAlloc());
    ASSERT_EQ(1, VEXASpaceDiskBlockGet("/dev/sdb", block.get()));
    // Changes the block after it was read from sdb, so that sdb's old content can be told apart
    // from a fresh write.
    std::strcpy(block->reference, "/volume3");

    // The empty path stands before sdc and sdd: it is logged and skipped, and the disks after it
    // must still be written.
    ASSERT_EQ(0, VEXASpaceDiskBlockSet(Disks({"/dev/sdb", "", "/dev/sdc", "/dev/sdd"}).get(), block.get()));
    EXPECT_EQ(Golden(kLayouts[0]), app.ReadFile("/dev/sdb"));
    EXPECT_TRUE(app.Logged("BAD PARAMETERS"));
    for (const char *written : {"/dev/sdc", "/dev/sdd"}) {
        Block back(VEXASpaceBlockAlloc());
        ASSERT_EQ(1, VEXASpaceDiskBlockGet(written, back.get())) << written;
        EXPECT_STREQ("/volume3", back->reference);
    }
}

// The writer has to check the whole list before it writes anything. The good disk sdc comes first
// and the doubtful sdd second, so a writer that checks and writes disk by disk would leave a block
// on sdc and fail the last check.
TEST_F(SpaceBlockTest, NoDiskIsWrittenWhenOneDiskWouldHaveItsPartitionsOverwritten)
{
    struct Case {
        const char *name;
        std::string disk;
        int result;
    };
    // The version-5 block below with two arrays ends at byte 22236, inside
    // sector 43.
    const Case cases[] = {
        {.name = "partition 1 at sector 2048", .disk = Disk(2048), .result = 0},
        {.name = "partition 1 right after the block", .disk = Disk(44), .result = 0},
        {.name = "partition 1 at the block", .disk = Disk(40), .result = -1},
        {.name = "partition 1 inside the block", .disk = Disk(43), .result = -1},
        {.name = "GPT partition 1 at sector 2048", .disk = GptDisk(2048), .result = 0},
        {.name = "GPT partition 1 at sector 34", .disk = GptDisk(34), .result = -1},
        {.name = "no partition table", .disk = Disk(0), .result = -1},
    };
    app.WriteFile("/dev/sdb", Golden(kLayouts[4]));
    Block block(VEXASpaceBlockAlloc());
    ASSERT_EQ(1, VEXASpaceDiskBlockGet("/dev/sdb", block.get()));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for every case, because an accepted case leaves a block on this disk too.
        app.WriteFile("/dev/sdc", Disk());
        app.WriteFile("/dev/sdd", c.disk);
        EXPECT_EQ(c.result, VEXASpaceDiskBlockSet(Disks({"/dev/sdc", "/dev/sdd"}).get(), block.get()));
        if (c.result == 0) {
            // Everything in front of the block, the partition table included, must be unchanged.
            EXPECT_EQ(c.disk.substr(0, kAt), app.ReadFile("/dev/sdd").substr(0, kAt));
            continue;
        }
        EXPECT_EQ(VEXA_ERR_SPACE_BLOCK_OVERLAP, VLIBCErrorCodeGet());
        EXPECT_EQ(c.disk, app.ReadFile("/dev/sdd"));
        EXPECT_EQ(Disk(), app.ReadFile("/dev/sdc")) << "a disk before the refused one was written";
    }
}

TEST_F(SpaceBlockTest, ArrayUuidThatFillsItsFieldIsRefused)
{
    app.WriteFile("/dev/sdb", Disk());
    Block block(VEXASpaceBlockAlloc());
    std::strcpy(block->magic, "VEXAMARK_SUPER_BLOCK");
    block->version = 5;
    // 64 characters take up the whole 64-byte field and leave no room for the terminating zero.
    VLIBCSzListPush(&block->pArrayUuids, std::string(64, 'u').c_str());
    EXPECT_EQ(-1, VEXASpaceDiskBlockSet(Disks({"/dev/sdb"}).get(), block.get()));
}

TEST_F(SpaceBlockTest, ArrayBlockComesFromTheFirstMemberThatHasOne)
{
    app.WriteFile("/dev/sdb", Disk());
    app.WriteFile("/dev/sdc", Golden(kLayouts[3]));
    // Declared before the first member because that one points to it. The list runs from sdb5,
    // whose disk has no block, to sdc5, so a result of 1 with version 4 proves that the search
    // goes on past an empty member.
    RAID_DISK second{.path = "/dev/sdc5", .status = RAID_DISK_IN_SYNC, .slot = 1, .pNext = nullptr};
    RAID_DISK first{.path = "/dev/sdb5", .status = RAID_DISK_IN_SYNC, .slot = 0, .pNext = &second};
    RAID_INFO raid{};
    raid.pDisks = &first;
    Block block(VEXASpaceBlockAlloc());
    ASSERT_EQ(1, VEXASpaceRaidBlockGet(&raid, block.get()));
    EXPECT_EQ(4, block->version);

    app.WriteFile("/dev/sdc", Disk());
    EXPECT_EQ(0, VEXASpaceRaidBlockGet(&raid, block.get()));
}

// ---- The blocks of a space ---------------------------------------------------

std::string Items(const VLIBC_SZ_LIST *pList)
{
    // Puts a space after each entry, the last one too, which is why the expected strings end in a
    // space. A null or empty list gives an empty string.
    std::string text;
    for (int i = 0; pList && i < pList->count; ++i) {
        text += std::string(VLIBCSzListGet(pList, i)) + " ";
    }
    return text;
}

// A space over two arrays: sdb5 and sdc5, then sdd5 and sdb6.
struct TwoArraySpace {
    // The members point at each other inside the object, so it must stay where it was built; a
    // copy would still point into the original.
    TwoArraySpace()
    {
        std::strcpy(first.path, "/dev/md2");
        std::strcpy(second.path, "/dev/md3");
        first.pDisks = &m[0];
        second.pDisks = &m[2];
        nodes[0] = {.pInfo = &first, .pNext = &nodes[1], .useCount = 0};
        nodes[1] = {.pInfo = &second, .pNext = nullptr, .useCount = 0};
        std::strcpy(space.path, "/dev/vg1");
        std::strcpy(space.devicePath, "/dev/vg1");
        std::strcpy(space.reference, "/dev/vg1");
        space.spaceType = SPACE_TYPE_POOL;
        space.deviceType = SPACE_DEVICE_ARRAY;
        space.pRaidList = &nodes[0];
    }
    // The first array lists slot 1 before slot 0, and sdb is a member of both arrays. That gives
    // the disk enumeration something to order and a duplicate to drop.
    RAID_DISK m[4] = {
        {.path = "/dev/sdc5", .status = RAID_DISK_IN_SYNC, .slot = 1, .pNext = &m[1]},
        {.path = "/dev/sdb5", .status = RAID_DISK_IN_SYNC, .slot = 0, .pNext = nullptr},
        {.path = "/dev/sdd5", .status = RAID_DISK_IN_SYNC, .slot = 0, .pNext = &m[3]},
        {.path = "/dev/sdb6", .status = RAID_DISK_IN_SYNC, .slot = 1, .pNext = nullptr},
    };
    RAID_INFO first{};
    RAID_INFO second{};
    RAID_LIST nodes[2]{};
    SPACE_INFO space{};
};

TEST_F(SpaceBlockTest, TheBlockOfASpaceOnAllItsDisks)
{
    for (const char *disk : {"/dev/sdb", "/dev/sdc", "/dev/sdd"}) {
        app.WriteFile(disk, Disk());
    }
    TwoArraySpace s;
    List disks = Disks({});
    // Four members but three disks, as sdb5 and sdb6 share one.
    ASSERT_EQ(3, VEXASpaceDiskEnum(&s.space, disks.ptr()));
    EXPECT_EQ("/dev/sdb /dev/sdc /dev/sdd ", Items(disks.get()));
    EXPECT_EQ(-1, VEXASpaceDiskEnum(nullptr, disks.ptr()));

    // Only the second array's disk has a block: it is the space's.
    app.WriteFile("/dev/sdd", Golden(kLayouts[4]));
    Block block(VEXASpaceBlockAlloc());
    ASSERT_EQ(1, VEXASpaceBlockGet(&s.space, block.get()));
    EXPECT_STREQ("reuse-17", block->reuseSpaceId);

    std::strcpy(block->description, "moved");
    // Just sdd had a block before; setting it through the space must bring it to all three disks.
    ASSERT_EQ(0, VEXASpaceBlockSet(&s.space, block.get()));
    for (const char *disk : {"/dev/sdb", "/dev/sdc", "/dev/sdd"}) {
        SCOPED_TRACE(disk);
        Block read(VEXASpaceBlockAlloc());
        ASSERT_EQ(1, VEXASpaceDiskBlockGet(disk, read.get()));
        EXPECT_STREQ("moved", read->description);
    }

    ASSERT_EQ(0, VEXASpaceBlockRemove(&s.space));
    for (const char *disk : {"/dev/sdb", "/dev/sdc", "/dev/sdd"}) {
        SCOPED_TRACE(disk);
        Block read(VEXASpaceBlockAlloc());
        EXPECT_EQ(0, VEXASpaceDiskBlockGet(disk, read.get()));
    }
    EXPECT_EQ(0, VEXASpaceBlockGet(&s.space, block.get()));

    // A bare disk's space is its disk.
    SPACE_INFO bare{};
    std::strcpy(bare.path, "/dev/sdc");
    bare.deviceType = SPACE_DEVICE_DISK;
    app.WriteFile("/dev/sdc", Golden(kLayouts[2]));
    ASSERT_EQ(1, VEXASpaceBlockGet(&bare, block.get()));
    EXPECT_EQ(3, block->version);
    List one = Disks({});
    EXPECT_EQ(1, VEXASpaceDiskEnum(&bare, one.ptr()));
    EXPECT_EQ("/dev/sdc ", Items(one.get()));
}

// Runs each request kind on a block that already holds a UUID, to show which fields a kind sets
// and which it leaves alone. The volume number follows from the device number: vg2 and vg1001 give
// 2 (1001 - 999), md3 gives 2 (3 - 1), and md102 gives X2 (102 - 100).
TEST_F(SpaceBlockTest, BlocksFilledFromRequestValues)
{
    List arrays = Disks({"uuid-a", "uuid-b"});
    List internal = Disks({"/dev/sda3", "/dev/sdb3"});
    struct Case {
        const char *name;
        int kind;
        const char *device = nullptr;
        bool withDisks = true;
        int rc = 0;
        const char *reference = "";
        std::string uuids = "";
        int lvm = 0;
    } cases[] = {
        {.name = "default", .kind = SPACE_BLOCK_DEFAULT, .reference = "/volume1"},
        {.name = "arrays replaced", .kind = SPACE_BLOCK_ARRAYS, .uuids = "uuid-a uuid-b "},
        {.name = "arrays without disks", .kind = SPACE_BLOCK_ARRAYS, .withDisks = false, .rc = -1},
        {.name = "a VG",
         .kind = SPACE_BLOCK_FROM_DEVICE,
         .device = "/dev/vg2",
         .reference = "/volume2",
         .uuids = "uuid-a uuid-b ",
         .lvm = 1},
        {.name = "a VG from 1000",
         .kind = SPACE_BLOCK_FROM_DEVICE,
         .device = "/dev/vg1001",
         .reference = "/volume2",
         .uuids = "uuid-a uuid-b ",
         .lvm = 1},
        {.name = "an array",
         .kind = SPACE_BLOCK_FROM_DEVICE,
         .device = "/dev/md3",
         .reference = "/volume2",
         .uuids = "uuid-a uuid-b ",
         .lvm = 1},
        {.name = "a whole-disk array",
         .kind = SPACE_BLOCK_FROM_DEVICE,
         .device = "/dev/md102",
         .reference = "/volumeX2",
         .uuids = "uuid-a uuid-b ",
         .lvm = 1},
        // The number is read where it stands; what follows it does not matter.
        {.name = "an LV of a VG",
         .kind = SPACE_BLOCK_FROM_DEVICE,
         .device = "/dev/vg1/lv",
         .reference = "/volume1",
         .uuids = "uuid-a uuid-b ",
         .lvm = 1},
        {.name = "a partition of an array",
         .kind = SPACE_BLOCK_FROM_DEVICE,
         .device = "/dev/md3p1",
         .reference = "/volume2",
         .uuids = "uuid-a uuid-b ",
         .lvm = 1},
        {.name = "a bad VG path", .kind = SPACE_BLOCK_FROM_DEVICE, .device = "/dev/vgx", .rc = -1},
        {.name = "a bad RAID path", .kind = SPACE_BLOCK_FROM_DEVICE, .device = "/dev/md/2", .rc = -1},
        {.name = "a VG number past int", .kind = SPACE_BLOCK_FROM_DEVICE, .device = "/dev/vg99999999999", .rc = -1},
        {.name = "values without disks", .kind = SPACE_BLOCK_FROM_VALUES, .withDisks = false, .rc = -1},
        {.name = "values", .kind = SPACE_BLOCK_FROM_VALUES, .reference = "LUN-7", .lvm = 1},
        {.name = "an unknown kind", .kind = 9, .rc = -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SPACE_BLOCK_REQUEST request{};
        request.kind = c.kind;
        request.szDevicePath = c.device;
        request.pArrayList = arrays.get();
        request.pDiskList = c.withDisks ? internal.get() : nullptr;
        // Filled in for every kind, so a kind that should ignore the values is caught: the default
        // and array kinds must still end with lvm 0, and the device kind must take its reference
        // from the path, not "LUN-7".
        request.lvm = 1;
        std::strcpy(request.vgPath, "/dev/vg2");
        std::strcpy(request.reference, "LUN-7");
        request.designedPvCount = 2;
        Block block(VEXASpaceBlockAlloc());
        // Tells "replaced" from "kept": the array and device kinds must drop this entry, while the
        // default and value kinds leave it in place.
        VLIBCSzListPush(&block->pArrayUuids, "stale");
        ASSERT_EQ(c.rc, VEXASpaceBlockInit(&request, block.get()));
        if (c.rc != 0) {
            continue;
        }
        EXPECT_STREQ("VEXAMARK_SUPER_BLOCK", block->magic);
        EXPECT_EQ(5, block->version);
        EXPECT_STREQ(c.reference, block->reference);
        // An empty expectation means the list was not touched, so the stale entry must still be
        // there.
        EXPECT_EQ(c.uuids.empty() && c.kind != SPACE_BLOCK_ARRAYS ? "stale " : c.uuids, Items(block->pArrayUuids));
        EXPECT_EQ(c.lvm, block->lvm);
        EXPECT_EQ(0, block->crossEbox);
    }
}

// A pool on md2 (sdb5, sdc5) that gains md3 on a disk of an expansion unit.
class SpaceBlockArrayTest : public SpaceBlockTest {
protected:
    void SetUp() override
    {
        SpaceBlockTest::SetUp();
        // Makes sdha a disk of an expansion unit, which the cross-unit flag in the tests below
        // depends on.
        WriteUnit("host4", "/dev/sdha,/dev/sdh");
        storage_test::InstallExamineMdadm();
        for (const char *disk : {"/dev/sdb", "/dev/sdc", "/dev/sdha"}) {
            app.WriteFile(disk, Disk());
        }
        storage_test::MdArray md2;
        md2.raidDisks = md2.activeDisks = 2;
        md2.members = {{.name = "sdb5", .state = "in_sync", .slot = "0"},
                       {.name = "sdc5", .state = "in_sync", .slot = "1"}};
        storage_test::WriteArray(md2);
        storage_test::SetExamine("/dev/sdc5", storage_test::ExamineOutput12("11111111:22222222:33333333:44444444",
                                                                            "nas:2", "Active device 1"));
        // Copied from md2 to keep its other settings; the number, disk counts and members are then
        // replaced. The array exists on the system but is not added to the pool.
        storage_test::MdArray md3 = md2;
        md3.number = 3;
        md3.raidDisks = md3.activeDisks = 1;
        md3.members = {{.name = "sdha5", .state = "in_sync", .slot = "0"}};
        storage_test::WriteArray(md3);
        storage_test::SetExamine("/dev/sdha5", storage_test::ExamineOutput12("55555555:66666666:77777777:88888888",
                                                                             "nas:3", "Active device 0"));
        RAID_INFO *pRaid = nullptr;
        // Must come after the array files and examine output are in place, since it reads md2 from
        // them. The pool's list takes over the result, and TearDown frees it.
        ASSERT_EQ(1, VEXARaidInfoGet("/dev/md2", &pRaid));
        ASSERT_EQ(0, VEXARaidListPush(&pool.pRaidList, pRaid));
        vg.useCount = 1;
        std::strcpy(vg.path, "/dev/vg1");
        std::strcpy(vg.uuid, "vg-uuid-1");
        vg.designedPvCount = 1;
        std::strcpy(pool.path, "/dev/vg1");
        std::strcpy(pool.devicePath, "/dev/vg1");
        std::strcpy(pool.reference, "/dev/vg1");
        pool.spaceType = SPACE_TYPE_POOL;
        pool.deviceType = SPACE_DEVICE_ARRAY;
        pool.pVgInfo = &vg;
    }
    void TearDown() override
    {
        // Frees the list alone: the pool and its VG are members of the fixture, and pVgInfo merely
        // points at one of them.
        VEXARaidListFree(pool.pRaidList);
        SpaceBlockTest::TearDown();
    }

    static Block Read(const char *disk)
    {
        Block block(VEXASpaceBlockAlloc());
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        // On failure the disk is named and the caller goes on with an unfilled block.
        EXPECT_EQ(1, VEXASpaceDiskBlockGet(disk, block.get())) << disk;
        return block;
    }

    LVM_VG_INFO vg{};
    SPACE_INFO pool{};
};

TEST_F(SpaceBlockArrayTest, ANewSpacesBlockTakesItsArraysVgAndAFreeReuseId)
{
    SPACE_BLOCK_REQUEST request{};
    request.kind = SPACE_BLOCK_FROM_SPACE;
    request.pSpace = &pool;
    Block block(VEXASpaceBlockAlloc());
    ASSERT_EQ(0, VEXASpaceBlockInit(&request, block.get()));
    EXPECT_EQ(SPACE_TYPE_POOL, block->spaceType);
    EXPECT_STREQ("/dev/vg1", block->reference);
    EXPECT_EQ(1, block->lvm);
    EXPECT_STREQ("vg-uuid-1", block->vgUuid);
    EXPECT_EQ(1, block->designedPvCount);
    EXPECT_STREQ("reuse_1", block->reuseSpaceId);
    EXPECT_EQ("11111111:22222222:33333333:44444444 ", Items(block->pArrayUuids));
    EXPECT_EQ(5, block->version);

    // A new array that cannot be read fails the whole block.
    request.szNewArrayPath = "/dev/md9";
    // The same request succeeded a moment ago, so the array path is the one thing that can make it
    // fail.
    EXPECT_EQ(-1, VEXASpaceBlockInit(&request, block.get()));
    EXPECT_TRUE(app.Logged("Failed to get RAID [/dev/md9] info"));
}

TEST_F(SpaceBlockArrayTest, ExpandingASpaceWritesTheNewArrayToOldAndNewDisks)
{
    // The space's disks carry its block already.
    SPACE_BLOCK_REQUEST request{};
    request.kind = SPACE_BLOCK_FROM_SPACE;
    request.pSpace = &pool;
    Block block(VEXASpaceBlockAlloc());
    ASSERT_EQ(0, VEXASpaceBlockInit(&request, block.get()));
    // The expand call below is not given this block, so the text can reach the new disk only
    // through what is stored on the old ones.
    std::strcpy(block->description, "photos");
    ASSERT_EQ(0, VEXASpaceBlockSet(&pool, block.get()));

    List newDisks = Disks({"/dev/sdha5"});
    // The new array raises the PV count from 1 to 2 and appends its UUID after the old one. The
    // added disk sdha sets the cross-unit flag, also on the two old disks, so that all three carry
    // the same block.
    ASSERT_EQ(0, VEXASpaceExpandBlockSet(&pool, "/dev/md3", newDisks.get()));
    for (const char *disk : {"/dev/sdb", "/dev/sdc", "/dev/sdha"}) {
        SCOPED_TRACE(disk);
        const Block read = Read(disk);
        EXPECT_STREQ("photos", read->description);
        EXPECT_STREQ("reuse_1", read->reuseSpaceId);
        EXPECT_EQ(2, read->designedPvCount);
        EXPECT_EQ(1, read->crossEbox);
        EXPECT_EQ("11111111:22222222:33333333:44444444 55555555:66666666:77777777:88888888 ", Items(read->pArrayUuids));
    }
}

TEST_F(SpaceBlockArrayTest, AnUpdateReplacesTheOldArrayUuid)
{
    SPACE_BLOCK_REQUEST request{};
    request.kind = SPACE_BLOCK_FROM_SPACE;
    request.pSpace = &pool;
    Block block(VEXASpaceBlockAlloc());
    ASSERT_EQ(0, VEXASpaceBlockInit(&request, block.get()));
    ASSERT_EQ(0, VEXASpaceBlockSet(&pool, block.get()));

    List joining = Disks({"/dev/sdha"});
    // Swaps one UUID for another without naming a new array, so the list keeps its length and the
    // PV count stays 1, unlike in an expansion. The joining disk still changes the cross-unit flag
    // to 1.
    const SPACE_BLOCK_UPDATE update{.pSpace = &pool,
                                    .reserved = 0,
                                    .szNewArrayPath = nullptr,
                                    .szOldUuid = "11111111:22222222:33333333:44444444",
                                    .szNewUuid = "99999999:aaaaaaaa:bbbbbbbb:cccccccc",
                                    .pNewDisks = joining.get()};
    ASSERT_EQ(0, VEXASpaceBlockUpdate(&update));
    for (const char *disk : {"/dev/sdb", "/dev/sdc", "/dev/sdha"}) {
        SCOPED_TRACE(disk);
        const Block read = Read(disk);
        EXPECT_EQ("99999999:aaaaaaaa:bbbbbbbb:cccccccc ", Items(read->pArrayUuids));
        EXPECT_EQ(1, read->crossEbox);
        EXPECT_EQ(1, read->designedPvCount);
    }
    const SPACE_BLOCK_UPDATE bad{.pSpace = nullptr,
                                 .reserved = 0,
                                 .szNewArrayPath = nullptr,
                                 .szOldUuid = nullptr,
                                 .szNewUuid = nullptr,
                                 .pNewDisks = nullptr};
    EXPECT_EQ(-1, VEXASpaceBlockUpdate(&bad));
}

TEST_F(SpaceBlockArrayTest, CrossEboxOfDiskLists)
{
    EXPECT_EQ(1, VEXASpaceIsCrossEbox(Disks({"/dev/sdb5", "/dev/sdha5"}).get()));
    EXPECT_EQ(0, VEXASpaceIsCrossEbox(Disks({"/dev/sdb5", "/dev/sdc5"}).get()));
    // An empty list counts as not crossing, with result 0 rather than an error; the log message is
    // the only sign that something was missing.
    EXPECT_EQ(0, VEXASpaceIsCrossEbox(Disks({}).get()));
    EXPECT_TRUE(app.Logged("Failed to get disk container type"));
}

} // namespace
