// The RedBoot flash engine on a simulated RedBoot flash: six partitions as
// windows onto one chip image, the flash directory in the last one, so that
// moving and resizing a partition moves real bytes and the whole chip can be
// compared afterwards.
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "flash_fixtures.h"
#include "install/install_int.h"
#include "install/redboot/redboot_int.h"
#include "platform/mtd.h"
#include "run/run_int.h"
#include "updt/boot_image.h"
#include "updt/mtd.h"
#include "updt/redboot.h"
#include "updt/status.h"
#include "updt/updater.h"
#include "vlibc/owner.h"
#include "x86_appliance.h"

namespace {

using namespace updater::internal;

using vexasim::Appliance;

// Erase block of the simulated flash, and the unit in which the partition plan counts. An image of
// 0x9800 bytes takes ten such blocks, because a started block counts as a whole one.
constexpr uint32_t kBlock = 0x1000;
constexpr const char *kChip = "/.vexasim/flash/chip.img";
constexpr const char *kPatch = "/volume1/upd@te";

// One partition of the flash: where it lies and what it holds.
struct Part {
    // The name links a part to its directory entry, its device and its dump file, "mtd_" plus the
    // name, so tests that change a layout keep the names as they are.
    std::string name;
    // Offset from the start of the chip. In the layouts here each part begins where the one before
    // it ends, which is what lets a resize be checked as a shift of this value.
    uint32_t base;
    uint32_t size;
    // May be shorter than the partition; the remainder counts as erased. It stays empty for "FIS
    // Directory", whose bytes DirectoryOf() derives from the whole layout.
    std::string data;
};

// Bytes that differ from partition to partition and from byte to byte.
std::string Pattern(const std::string &seed, std::size_t length)
{
    // The length does not enter the generator state, so a shorter pattern of one seed is a prefix
    // of a longer one. CopyAndVerify needs this when it compares the first 0x1801 bytes of an
    // image written with 0x2100.
    std::string bytes(length, '\0');
    uint32_t x = 2166136261u;
    for (char c : seed) {
        x = (x ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    for (std::size_t i = 0; i < length; ++i) {
        x = x * 1103515245u + 12345u;
        // Bits 16 to 23 are taken because the low bits of such a generator repeat after a few
        // steps; a short period could hide a chunk that landed at the wrong offset.
        bytes[i] = static_cast<char>(x >> 16);
    }
    return bytes;
}

// The flash as installed: 28 blocks of 4 KiB.
std::vector<Part> InstalledLayout()
{
    // Data lengths are chosen for the blocks they leave free: RedBoot uses 3 of 4, zImage 6 of 8,
    // rd.gz 7 of 12, vendor 1 of 2, and the last two fill their single block. rd.gz therefore has
    // the largest reserve, five blocks. The position in this list is also the number of the mtd
    // device.
    return {
        {"RedBoot", 0x0, 0x4000, Pattern("old RedBoot", 0x2800)},
        {"zImage", 0x4000, 0x8000, Pattern("old zImage", 0x6000)},
        {"rd.gz", 0xC000, 0xC000, Pattern("old rd.gz", 0x7000)},
        {"vendor", 0x18000, 0x2000, Pattern("old vendor", 0x800)},
        {"RedBoot Config", 0x1A000, 0x1000, Pattern("old config", 0x100)},
        {"FIS Directory", 0x1B000, 0x1000, ""},
    };
}
// 28 blocks of 0x1000 bytes, the end of the last partition (0x1B000 + 0x1000). ChipOf() needs each
// part to lie below it.
constexpr uint32_t kChipSize = 0x1C000;

// The flash directory that describes the layout (its own entry included).
std::string DirectoryOf(const std::vector<Part> &parts)
{
    std::string dir;
    for (const Part &p : parts) {
        // An entry takes 256 bytes, so six parts give the directory a data length of 0x600. It is
        // computed from the number of parts because the directory's own data field is empty.
        const uint32_t length = p.name == "FIS Directory" ? static_cast<uint32_t>(parts.size() * 256)
                                                          : static_cast<uint32_t>(p.data.size());
        dir += vexasim::FisEntryBytes(p.name, p.base, p.size, length);
    }
    return dir;
}

// The whole chip as the layout has it, partitions erased past their data.
std::string ChipOf(const std::vector<Part> &parts)
{
    // Erased NOR flash reads as 0xFF, so whatever no partition fills must have that value for a
    // comparison of the whole chip to hold.
    std::string chip(kChipSize, '\xFF');
    for (const Part &p : parts) {
        // The directory is built from the same list as the data. A test that changes the data or
        // bounds of a part thus also expects the changed entry, and one comparison covers both.
        const std::string data = p.name == "FIS Directory" ? DirectoryOf(parts) : p.data;
        chip.replace(p.base, data.size(), data);
    }
    return chip;
}

std::string ReadChip()
{
    // Called for its effect on the chip image; the returned content is dropped. It needs window 5
    // to exist, so MakeFlash() has to come first.
    vexasim::MtdContent(5); // folds writes made around the flash calls
    return Appliance::ReadFile(kChip);
}

// Makes the chip and its six windows "/dev/mtd0".."/dev/mtd5".
void MakeFlash(const std::vector<Part> &parts)
{
    // The chip comes first, then its content, then the windows that refer to it. The list index
    // becomes the device number, so a layout has to keep the directory at index 5 to have it on
    // /dev/mtd5.
    vexasim::AddMtdChip(kChip, kChipSize);
    Appliance::WriteFile(kChip, ChipOf(parts), 0600);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        vexasim::AddMtdWindow(static_cast<int>(i), parts[i].name, kChip, parts[i].base, parts[i].size, kBlock);
    }
}

uint32_t U32At(const std::string &bytes, std::size_t at)
{
    // Copying avoids an unaligned read at odd offsets. The value is in host byte order and the
    // range is not checked: the caller must pass an offset with four bytes left after it.
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// Fixture for calling the engine's functions directly in the test process. The engine keeps its
// plan in globals such as gPartTable and gEraseBlockSize, so a test that plans more than once
// calls RedBootSetUp() again between the plans.
class RedBootTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        RunStateReset();
        std::snprintf(gRun.szUpdateDir, sizeof(gRun.szUpdateDir), "%s", kPatch);
        Appliance::MakeDirs(kPatch);
        // Build 3799 lies just above the limit of 3798, so by default a RedBoot.msys in the patch
        // is not installed. Tests that want the other outcome replace this file and set the engine
        // up again.
        Appliance::WriteFile("/etc.defaults/VERSION", "buildnumber=\"3799\"\n");
        RedBootSetUp();
    }
    void TearDown() override { gRedBootPlatform.Release(); }

    void WriteImage(const std::string &file, const std::string &bytes)
    {
        Appliance::WriteFile(std::string(kPatch) + "/" + file, bytes);
    }

    // Stage P as the run sequence calls it.
    int StageP(bool *pRollback = nullptr)
    {
        // Starts as true so that a false seen by a test was really stored by InstallBootImages()
        // and is not just the initial value.
        bool rollback = true;
        const int code = gRedBootPlatform.InstallBootImages(&rollback);
        if (pRollback) {
            *pRollback = rollback;
        }
        return code;
    }

    static void ExpectWindow(int n, uint32_t offset, uint32_t size)
    {
        // The attributes are decimal text, hence the conversion of the expected numbers. Non-fatal
        // checks let both values and the remaining windows be reported in one run.
        EXPECT_EQ(std::to_string(offset), vexasim::MtdAttribute(n, "offset")) << "/dev/mtd" << n;
        EXPECT_EQ(std::to_string(size), vexasim::MtdAttribute(n, "size")) << "/dev/mtd" << n;
    }
};

TEST_F(RedBootTest, UpdatedPartitionsHoldTheirImagesAndEntries)
{
    std::vector<Part> layout = InstalledLayout();
    MakeFlash(layout);
    // The flash as the boot loader leaves it: locked.
    for (int n = 0; n < 6; ++n) {
        // Every window is locked, including those the update must leave alone, so the run has to
        // unlock the two partitions it writes by itself.
        ASSERT_EQ(0, VEXAMTDILock(("/dev/mtd" + std::to_string(n)).c_str(), 1));
    }
    // 0x7800 bytes are seven and a half blocks, rounded up to eight: the largest case that still
    // needs no resize. The ramdisk needs 5 of its 12 blocks.
    const std::string kernel = Pattern("new zImage", 0x7800); // fills its 8 blocks
    const std::string ramdisk = Pattern("new rd.bin", 0x5000);
    WriteImage("zImage", kernel);
    WriteImage("rd.bin", ramdisk);

    bool rollback = true;
    ASSERT_EQ(UPDT_EXIT_OK, StageP(&rollback));
    EXPECT_FALSE(rollback);

    layout[1].data = kernel;
    // The patch calls the ramdisk rd.bin, while the partition and its directory entry are called
    // rd.gz.
    layout[2].data = ramdisk;
    EXPECT_TRUE(ReadChip() == ChipOf(layout)) << "the chip holds the new images and entries, nothing else changed";
    // The directory is also read field by field, independently of DirectoryOf(). Within a 256-byte
    // entry the base is at offset 16, the size at 24 and the data length at 32; zImage is the
    // second entry, at 256, and rd.gz the third, at 512.
    const std::string dir = vexasim::MtdContent(5);
    EXPECT_EQ(0x4000u, U32At(dir, 256 + 16));
    EXPECT_EQ(0x8000u, U32At(dir, 256 + 24));
    EXPECT_EQ(0x7800u, U32At(dir, 256 + 32));
    EXPECT_EQ(0x5000u, U32At(dir, 512 + 32));
    // Window 5 is in this list although its bytes change: the new data lengths show up in the
    // directory while its erase counter stays at 0.
    for (int n : {0, 3, 4, 5}) {
        EXPECT_EQ(0u, vexasim::MtdCounter(n, "erase_count")) << "/dev/mtd" << n << " is not rewritten";
    }
    // The window started locked and full of old data. Zero in both counters means that it was
    // unlocked and erased before the kernel was written.
    EXPECT_EQ(0u, vexasim::MtdCounter(1, "unerased_bytes"));
    EXPECT_EQ(0u, vexasim::MtdCounter(1, "locked_bytes"));

    EXPECT_TRUE(app.Logged("number of partitions = [6]"));
    // Start, size and data length as found before the update: 0x6000 is the length of the old
    // kernel, not the 0x7800 of the new one.
    EXPECT_TRUE(app.Logged("[zImage]  0x00004000  0x00008000  0x00006000"));
    EXPECT_TRUE(app.Logged("UPDTDoPatch: skip updating [vendor]"));
    EXPECT_TRUE(app.Logged("UPDTDoPatch: Finish updating [rd.gz]"));
    EXPECT_TRUE(app.Logged("file [vendor] not included in the patch package"));
    // Compared with a fresh InstalledLayout(), because layout already describes the new state by
    // now. The dump covers all 0xC000 bytes, including the erased ones after the data.
    EXPECT_TRUE(Appliance::ReadFile(std::string(kPatch) + "/b@ckup/mtd_rd.gz") ==
                ChipOf(InstalledLayout()).substr(0xC000, 0xC000))
        << "the dump holds the partition as it was";
    EXPECT_EQ("P:100:      ", Appliance::ReadFile("/tmp/update.progress"));
}

TEST_F(RedBootTest, AKernelTwoBlocksLargerTakesThemFromTheLargestBalance)
{
    std::vector<Part> layout = InstalledLayout();
    MakeFlash(layout);
    const std::string before = ReadChip();
    // 0x9800 bytes round up to ten blocks, which gives zImage a balance of 8 - 10 = -2.
    const std::string kernel = Pattern("large zImage", 0x9800); // 10 blocks in a partition of 8
    WriteImage("zImage", kernel);

    bool rollback = true;
    ASSERT_EQ(UPDT_EXIT_OK, StageP(&rollback));

    // rd.gz (5 blocks to spare) gives two: it moves up by two blocks and
    // shrinks by two, rewritten from its dump; RedBoot and the fixed ones stay.
    std::vector<Part> expected = layout;
    expected[1] = {"zImage", 0x4000, 0xA000, kernel};
    // Base 0xC000 + 0x2000 and size 0xC000 - 0x2000 leave the end at 0x18000, so vendor and
    // everything after it stay in place. The old ramdisk of 0x7000 bytes still fits into the ten
    // blocks left.
    expected[2] = {"rd.gz", 0xE000, 0xA000, layout[2].data};
    EXPECT_TRUE(ReadChip() == ChipOf(expected)) << "the chip has the new layout";
    EXPECT_NE(before, ReadChip());
    ExpectWindow(0, 0x0, 0x4000);
    ExpectWindow(1, 0x4000, 0xA000);
    ExpectWindow(2, 0xE000, 0xA000);
    ExpectWindow(3, 0x18000, 0x2000);
    ExpectWindow(5, 0x1B000, 0x1000);
    EXPECT_TRUE(app.Logged("NEED RESIZE THE PARTITION"));
    EXPECT_TRUE(app.Logged("UPDTDoPatch: skip updating [RedBoot]"));
}

TEST_F(RedBootTest, ABootLoaderKeptByTheBuildRuleIsMovedWithItsOwnBytes)
{
    // The boot loader has the most to spare and gives the kernel two blocks;
    // its new image is not wanted (installed build 3799), so it is written
    // back from its dump, not from the patch.
    std::vector<Part> layout = InstalledLayout();
    // Balances in this layout: RedBoot uses 2 of 6 blocks and has 4 to spare, rd.gz uses 11 of 12
    // and has 1. The kernel needs 8 blocks in a partition of 6, so the two it lacks come from
    // RedBoot.
    layout[0] = {"RedBoot", 0x0, 0x6000, Pattern("old RedBoot", 0x1800)};
    layout[1] = {"zImage", 0x6000, 0x6000, Pattern("old zImage", 0x5000)};
    layout[2] = {"rd.gz", 0xC000, 0xC000, Pattern("old rd.gz", 0xB000)};
    MakeFlash(layout);
    // Differs from the old boot loader in content and length, so writing it by mistake would show
    // in the chip comparison.
    WriteImage("RedBoot.msys", Pattern("new RedBoot", 0x1000));
    const std::string kernel = Pattern("large zImage", 0x8000);
    WriteImage("zImage", kernel);

    ASSERT_EQ(UPDT_EXIT_OK, StageP());
    std::vector<Part> expected = layout;
    expected[0] = {"RedBoot", 0x0, 0x4000, layout[0].data};
    // The kernel grows downwards here: its start drops from 0x6000 to 0x4000 and its end stays at
    // 0xC000, so rd.gz is not moved.
    expected[1] = {"zImage", 0x4000, 0x8000, kernel};
    EXPECT_TRUE(ReadChip() == ChipOf(expected)) << "the boot loader keeps its bytes in its smaller partition";
    ExpectWindow(0, 0x0, 0x4000);
    ExpectWindow(2, 0xC000, 0xC000);
}

TEST_F(RedBootTest, AnEmptyImageLeavesItsPartitionErased)
{
    std::vector<Part> layout = InstalledLayout();
    MakeFlash(layout);
    // A present file of zero bytes is still an image to install, unlike a missing file, which
    // leaves the partition as it is.
    WriteImage("zImage", "");

    ASSERT_EQ(UPDT_EXIT_OK, StageP());
    layout[1].data = "";
    EXPECT_TRUE(ReadChip() == ChipOf(layout));
    EXPECT_EQ(0u, U32At(vexasim::MtdContent(5), 256 + 32));
    EXPECT_TRUE(app.Logged("UPDTDoPatch: Finish updating [zImage]"));
    // No write may be tried at all: UPDTCopyFile() answers a length of 0 with -1, so sending an
    // empty image through it would count as a failed write.
    EXPECT_FALSE(app.Logged("Try to Write MTD Partition(/dev/mtd1)"));
}

// A plan that cannot be made is refused and logged (the plans that can be
// made are in redboot_unit_test.cpp).
TEST_F(RedBootTest, ResizeRefusals)
{
    struct Row {
        const char *name;
        // In blocks, to keep the rows readable; they become bytes when the table is built.
        uint32_t start, size;
        // Size minus need, in blocks. A negative value asks for blocks from other partitions.
        int32_t balance;
        int flag;
    };
    // In the first row vendor has seven blocks to spare, but it is a fixed partition and may not
    // give any, so the one block zImage lacks cannot be found. In the second row RedBoot has three
    // to spare, but the one in need is fixed and may not grow.
    const struct {
        const char *name;
        std::vector<Row> rows;
    } cases[] = {
        {"no block to spare", {{"RedBoot", 0, 4, 0, 0}, {"zImage", 4, 8, -1, 1}, {"vendor", 12, 8, 7, 0}}},
        {"a fixed partition cannot grow", {{"RedBoot", 0, 4, 3, 0}, {"vendor", 4, 2, -1, 1}}},
    };
    // Normally UPDTInitPatchInfo() sets this. The tables here are made by hand without it, so the
    // block size has to be given before the adjustment runs.
    gEraseBlockSize = kBlock;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UPDT_PART_ENTRY> table;
        for (const Row &r : c.rows) {
            table.push_back({r.name, r.name, r.start * kBlock, 0, r.size * kBlock, r.balance, 0, r.flag, 1});
        }
        app.ClearLog();
        EXPECT_EQ(-1, ErrUPDTAdjustPartitionSize(table.data(), static_cast<int>(table.size())));
        EXPECT_TRUE(app.Logged("negative balance"));
    }
}

TEST_F(RedBootTest, AWriteThatFailsTwiceThenSucceedsCompletes)
{
    std::vector<Part> layout = InstalledLayout();
    MakeFlash(layout);
    const std::string kernel = Pattern("new zImage", 0x5000);
    WriteImage("zImage", kernel);
    // The first two writes to the device fail and the third goes through, which is the last of the
    // three tries allowed.
    vexasim::InjectMtdFault(1, "write", 2, EIO);

    ASSERT_EQ(UPDT_EXIT_OK, StageP());
    layout[1].data = kernel;
    EXPECT_TRUE(ReadChip() == ChipOf(layout));
    EXPECT_TRUE(app.Logged("Try to Write MTD Partition(/dev/mtd1), [0/3]..."));
    EXPECT_TRUE(app.Logged("Try to Write MTD Partition(/dev/mtd1), [2/3]..."));
    EXPECT_TRUE(app.Logged("Try to Verify MTD Partition(/dev/mtd1), [2/3]..."));
    // One erase of the partition for each try. A failed write may leave part of its bytes behind,
    // and NOR flash cannot be programmed over them, so a retry has to start from an erased
    // partition.
    EXPECT_EQ(3u, vexasim::MtdCounter(1, "erase_count"));
}

TEST_F(RedBootTest, ThreeFailuresEndWith20AndTheRollbackRestoresTheChip)
{
    const std::vector<Part> layout = InstalledLayout();
    MakeFlash(layout);
    // Taken before the run, as the reference for the rollback: data, erased space and directory
    // entries all have to return to it.
    const std::string before = ReadChip();
    // The kernel grows into the ramdisk's partition and is written; the
    // ramdisk, moved, then fails three times.
    WriteImage("zImage", Pattern("large zImage", 0x9800));
    // Exactly three faults use up the three tries for the ramdisk. None is left over, so the
    // rollback that follows can write the same device.
    vexasim::InjectMtdFault(2, "write", 3, EIO);

    bool rollback = false;
    ASSERT_EQ(UPDT_EXIT_FLASH_WRITE, StageP(&rollback));
    EXPECT_TRUE(rollback);
    EXPECT_TRUE(app.Logged("Try to Update [/dev/mtd2] 3 counts failed ..."));
    EXPECT_TRUE(app.Logged("fail to patch new binaries!!"));
    // The failure leaves the new partition bounds in force; only the rollback below puts the old
    // ones back.
    ExpectWindow(1, 0x4000, 0xA000);

    // The update has logged as well; clearing makes the checks below speak of the rollback alone.
    app.ClearLog();
    // Called directly because StageP() only reports that a rollback is due and does not perform
    // it.
    gRedBootPlatform.RollBack();
    EXPECT_FALSE(app.Logged("UPDTRollBack() fail"));
    EXPECT_TRUE(ReadChip() == before) << "the chip is byte-identical to before";
    for (int n = 0; n < 6; ++n) {
        ExpectWindow(n, layout[static_cast<std::size_t>(n)].base, layout[static_cast<std::size_t>(n)].size);
    }
    // These counters cover the update and the rollback together: a partition without its flag is
    // erased by neither, and the directory regains its old entries without an erase of its window.
    for (int n : {0, 3, 4, 5}) {
        EXPECT_EQ(0u, vexasim::MtdCounter(n, "erase_count")) << "/dev/mtd" << n << " was not flagged";
    }
    EXPECT_TRUE(app.Logged("UPDTRollBack: skip recoverying [RedBoot]"));
    EXPECT_TRUE(app.Logged("VEXAMTDErasePartition(/dev/mtd2)..."));
}

TEST_F(RedBootTest, TheBootLoaderBuildRule)
{
    struct Case {
        const char *name;
        // The file is removed before each row, so nullptr really means that there is none and not
        // that the text of the row before is still there.
        const char *version; // nullptr: no installed VERSION
        bool image;
        int flag;
        const char *logged;
    } cases[] = {
        {"installed build above 3798 keeps it", "buildnumber=\"3799\"\n", true, 0,
         "Skipping RedBoot.msys due to the checksum matches"},
        {"build 3798 is updated", "buildnumber=\"3798\"\n", true, 1, "fneedupdate[1]"},
        {"an old build is updated", "buildnumber=\"1200\"\n", true, 1, "fneedupdate[1]"},
        {"an unreadable build keeps it", nullptr, true, 0, "Failed to get build number"},
        {"no image keeps it", "buildnumber=\"1200\"\n", false, 0,
         "file [RedBoot.msys] not included in the patch package"},
    };
    MakeFlash(InstalledLayout());
    // 0x3800 bytes fill all four blocks of the partition while the installed 0x2800 fill three, so
    // both length and balance show which of the two the plan used.
    const std::string loader = Pattern("new RedBoot", 0x3800);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        unlink("/etc.defaults/VERSION");
        if (c.version) {
            Appliance::WriteFile("/etc.defaults/VERSION", c.version);
        }
        unlink((std::string(kPatch) + "/RedBoot.msys").c_str());
        if (c.image) {
            WriteImage("RedBoot.msys", loader);
        }
        // Comes after the files of the row are in place and discards the state of the row before,
        // so each plan starts from the build number just written.
        RedBootSetUp();
        app.ClearLog();
        std::vector<UPDT_FIS_ENTRY> dir(6);
        // Copying six whole entries relies on UPDT_FIS_ENTRY being exactly the 256 bytes
        // DirectoryOf() writes for each; a larger struct would read past the end of the string.
        std::memcpy(dir.data(), DirectoryOf(InstalledLayout()).data(), 6 * sizeof(UPDT_FIS_ENTRY));
        ASSERT_EQ(0, UPDTInitPatchInfo(dir.data(), 6));
        const UPDT_PART_ENTRY &row = gPartTable[0];
        EXPECT_EQ(c.flag, row.flag);
        // An update plans with the length of the new image, a kept partition with the length from
        // the directory. Four blocks less four give balance 0, four less three give 1.
        EXPECT_EQ(c.flag ? 0x3800u : 0x2800u, row.length);
        EXPECT_EQ(c.flag ? 0 : 1, row.balance);
        EXPECT_TRUE(app.Logged(c.logged)) << c.logged;
        // The skip line appears for each reason to keep the boot loader, also for an unreadable
        // build or a missing image, so it does not tell which reason applied.
        EXPECT_EQ(c.flag == 0, app.Logged("Skipping RedBoot.msys due to the checksum matches"));
    }
}

TEST_F(RedBootTest, PlanOfEveryRow)
{
    MakeFlash(InstalledLayout());
    // The plan itself succeeds with this kernel: a negative balance is only recorded here, and
    // resolving or refusing it is left to ErrUPDTAdjustPartitionSize().
    WriteImage("zImage", Pattern("z", 0x8001)); // one byte into a ninth block
    WriteImage("vendor", Pattern("v", 0x1000));
    std::vector<UPDT_FIS_ENTRY> dir(6);
    std::memcpy(dir.data(), DirectoryOf(InstalledLayout()).data(), 6 * sizeof(UPDT_FIS_ENTRY));
    ASSERT_EQ(0, UPDTInitPatchInfo(dir.data(), 6));
    EXPECT_EQ(kBlock, gEraseBlockSize);
    EXPECT_TRUE(app.Logged("flashsize = 0x0001C000, eraseblock = 0x00001000"));
    // Start and size still come from the directory, and length from the image where there is one.
    // For zImage, 0x8001 bytes need nine blocks and 8 - 9 = -1; for vendor, 0x1000 bytes need one
    // of two and leave 1.
    struct Want {
        uint32_t start, length, size;
        int32_t balance;
        int flag;
    } want[] = {
        {0x0, 0x2800, 0x4000, 1, 0},     {0x4000, 0x8001, 0x8000, -1, 1}, {0xC000, 0x7000, 0xC000, 5, 0},
        {0x18000, 0x1000, 0x2000, 1, 1}, {0x1A000, 0x100, 0x1000, 0, 0},  {0x1B000, 0x600, 0x1000, 0, 0},
    };
    for (int r = 0; r < 6; ++r) {
        SCOPED_TRACE(gPartTable[r].szName);
        EXPECT_EQ(want[r].start, gPartTable[r].start);
        EXPECT_EQ(want[r].length, gPartTable[r].length);
        EXPECT_EQ(want[r].size, gPartTable[r].size);
        EXPECT_EQ(want[r].balance, gPartTable[r].balance);
        // Planning leaves this at zero in every row, even for the kernel that is one block short,
        // because no blocks are moved yet.
        EXPECT_EQ(0, gPartTable[r].adjust);
        EXPECT_EQ(want[r].flag, gPartTable[r].flag);
    }
    EXPECT_TRUE(app.Logged("PATCHINFO: part[zImage] file[zImage] start = [0x00004000] size[0x32768] "
                           "datalen=[0x00008001] nblock[9] balance[-1] fneedupdate[1]"));
}

TEST_F(RedBootTest, PlanFailures)
{
    struct Case {
        const char *name;
        std::vector<Part> parts;
        std::vector<std::pair<std::string, std::size_t>> images;
        // For the oversized images the total of 32 is 16 blocks for each of the two files. The
        // partitions that keep their content are not in that sum, and 32 already exceeds the 28
        // blocks of the flash.
        const char *logged;
    } cases[] = {
        {"no flash directory entry",
         {{"RedBoot", 0, 0x4000, ""}, {"zImage", 0x4000, 0x8000, ""}},
         {},
         "flashsize == 0"},
        {"a row without an entry",
         {{"RedBoot", 0, 0x4000, ""}, {"rd.gz", 0x4000, 0x8000, ""}, {"FIS Directory", 0x1B000, 0x1000, ""}},
         {},
         "get idx of partition 1 [zImage] fail"},
        {"images larger than the flash",
         InstalledLayout(),
         {{"zImage", 0x10000}, {"rd.bin", 0x10000}},
         "the binary size exceeds flash size limit(total = 32)"},
    };
    MakeFlash(InstalledLayout());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RedBootSetUp();
        // Images of an earlier row would otherwise stay in the patch folder and add to the sums of
        // the next one.
        for (const char *f : {"zImage", "rd.bin"}) {
            unlink((std::string(kPatch) + "/" + f).c_str());
        }
        for (const auto &[file, size] : c.images) {
            WriteImage(file, Pattern(file, size));
        }
        // The directory is handed over in memory only; the flash made above keeps the installed
        // one. This lets a row describe a directory that does not match the devices.
        const std::string bytes = DirectoryOf(c.parts);
        std::vector<UPDT_FIS_ENTRY> dir(c.parts.size());
        std::memcpy(dir.data(), bytes.data(), bytes.size());
        app.ClearLog();
        EXPECT_EQ(-1, UPDTInitPatchInfo(dir.data(), static_cast<int>(dir.size())));
        EXPECT_TRUE(app.Logged(c.logged)) << c.logged;
    }
    UPDT_FIS_ENTRY one{};
    // A count of zero is refused even with a valid pointer, and a null pointer even with a valid
    // count.
    EXPECT_EQ(-1, UPDTInitPatchInfo(&one, 0));
    EXPECT_EQ(-1, UPDTInitPatchInfo(nullptr, 6));
    EXPECT_TRUE(app.Logged("UPDTInitPatchInfo(") && app.Logged("parameter error"));
}

TEST_F(RedBootTest, CopyAndVerify)
{
    vexasim::AddMtdPartition(1, "zImage", 0x4000, kBlock);
    const std::string image = std::string(kPatch) + "/img";
    // 0x2100 is 8448 bytes, so the first row, asking for 0x2101, is short by exactly one byte.
    Appliance::WriteFile(image, Pattern("img", 0x2100));
    struct Case {
        const char *name;
        const char *image;
        const char *device;
        uint64_t length;
        uint32_t chunk;
        int result;
        // nullptr means that the call must fail without logging anything, which is how the
        // functions treat unusable arguments. Failures met while opening or reading files are
        // logged.
        const char *logged;
    } cases[] = {
        {"a shorter image is a failure", image.c_str(), "/dev/mtd1", 0x2101, 0x1000, -1,
         "read file [/volume1/upd@te/img] only 8448 bytes, 8449 bytes needed"},
        {"no image", nullptr, "/dev/mtd1", 0x10, 0x1000, -1, nullptr},
        {"no chunk", image.c_str(), "/dev/mtd1", 0x10, 0, -1, nullptr},
        {"nothing to write", image.c_str(), "/dev/mtd1", 0, 0x1000, -1, nullptr},
        {"missing image", "/volume1/none", "/dev/mtd1", 0x10, 0x1000, -1, "open [/volume1/none] error: (2)"},
        {"missing device", image.c_str(), "/dev/mtd4", 0x10, 0x1000, -1, "open [/dev/mtd4] error: (2)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both functions take the same arguments and refuse the same inputs in the same way, so
        // each row is run through the two of them.
        for (auto fn : {&UPDTCopyFile, &UPDTVerifyFile}) {
            app.ClearLog();
            EXPECT_EQ(c.result, fn(c.image, c.device, c.length, c.chunk));
            if (c.logged) {
                EXPECT_TRUE(app.Logged(c.logged)) << c.logged;
            } else {
                EXPECT_TRUE(app.LogLines().empty());
            }
        }
    }

    // A longer image gives exactly the bytes asked for; the comparison then
    // finds them, and the first byte that differs.
    ASSERT_EQ(0, VEXAMTDErasePartition("/dev/mtd1"));
    // An odd length, so the last chunk is partial: one of 0x1000 bytes and one of 0x801. The
    // verification below uses chunks of 0x800, that is three and a single byte, so its chunks need
    // not match those of the copy.
    ASSERT_EQ(0, UPDTCopyFile(image.c_str(), "/dev/mtd1", 0x1801, 0x1000));
    // The erased remainder shows that the partial last chunk was not padded or rounded up to a
    // full one.
    EXPECT_TRUE(Pattern("img", 0x1801) + std::string(0x4000 - 0x1801, '\xFF') == vexasim::MtdContent(1));
    EXPECT_EQ(0, UPDTVerifyFile(image.c_str(), "/dev/mtd1", 0x1801, 0x800));
    app.ClearLog();
    // Asks for 255 bytes more than were written. There the image goes on while the partition still
    // reads 0xFF, so the comparison must fail.
    EXPECT_EQ(-1, UPDTVerifyFile(image.c_str(), "/dev/mtd1", 0x1900, 0x800));
    const std::string bytes = Pattern("img", 0x1900);
    // A pattern byte can itself be 0xFF and then equals erased flash. The expected offset is
    // therefore the first byte from 0x1801 on with another value, not simply 0x1801.
    const std::size_t differs = bytes.find_first_not_of('\xFF', 0x1801);
    ASSERT_NE(std::string::npos, differs);
    EXPECT_TRUE(
        app.Logged("compare file [/volume1/upd@te/img] vs [/dev/mtd1] error at offset 0x" + std::to_string(differs)));

    // Descriptor 0 is a descriptor like any other.
    const int saved = dup(0);
    ASSERT_GE(saved, 0);
    // A new descriptor takes the lowest free number, so after this the next file opened gets 0.
    // Code that takes 0 for a failed open would return an error here.
    close(0);
    ASSERT_EQ(0, VEXAMTDErasePartition("/dev/mtd1"));
    const int copy = UPDTCopyFile(image.c_str(), "/dev/mtd1", 0x2100, 0x1000);
    const int verify = UPDTVerifyFile(image.c_str(), "/dev/mtd1", 0x2100, 0x1000);
    // Standard input is put back before the two results are checked, so reporting a failure does
    // not run with the borrowed descriptor still in use.
    dup2(saved, 0);
    close(saved);
    EXPECT_EQ(0, copy);
    EXPECT_EQ(0, verify);
}

// A program that displays the progress is woken by each rewrite of the
// record (the updater opens, writes and closes it each time): a pass of
// many chunks rewrites it only when its value changes, 21 values from 60 to
// 80 for the write and 80 to 100 for the verification, and leaves the last.
TEST_F(RedBootTest, TheFlashPassesRewriteTheProgressRecordOnlyWhenItChanges)
{
    vexasim::AddMtdPartition(1, "zImage", 0x4000, kBlock);
    const std::string image = std::string(kPatch) + "/img";
    Appliance::WriteFile(image, Pattern("img", 0x4000));
    // Creates the record, which must exist before a watch can be set on it. It happens before the
    // watch, so this write is not counted.
    ASSERT_EQ(0, UPDTProgressSet('P', 60));
    // Non-blocking, so that reading the drained queue returns an error and ends the loop below
    // instead of waiting for another event.
    const vlibc::UniqueFd watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_TRUE(watch);
    ASSERT_GE(inotify_add_watch(watch.get(), SZF_UPDT_PROGRESS, IN_OPEN | IN_CLOSE_WRITE), 0);

    gFlashBytesDone = 0;
    // Both passes add to one counter, so the total is twice the image. The write covers the first
    // half, 60 to 80, and the verification the second, 80 to 100.
    gFlashBytesTotal = 2 * 0x4000;
    ASSERT_EQ(0, VEXAMTDErasePartition("/dev/mtd1"));
    // Chunks of 0x10 bytes make 1024 steps in each pass, far more than the 21 values it can show;
    // a rewrite for each chunk would give 2048 events instead of 42.
    ASSERT_EQ(0, UPDTCopyFile(image.c_str(), "/dev/mtd1", 0x4000, 0x10));
    ASSERT_EQ(0, UPDTVerifyFile(image.c_str(), "/dev/mtd1", 0x4000, 0x10));

    // Opens and closes alternate, so the queue keeps each of them.
    std::size_t rewrites = 0;
    // The buffer is read through inotify_event pointers, so it needs the alignment of that struct.
    alignas(inotify_event) char events[4096];
    ssize_t got = 0;
    while ((got = read(watch.get(), events, sizeof(events))) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            // After an overflow events are lost and the count would mean nothing, so the test
            // stops here.
            ASSERT_EQ(0u, event->mask & IN_Q_OVERFLOW);
            rewrites += (event->mask & IN_CLOSE_WRITE) != 0 ? 1 : 0;
            // Records vary in length: each is the header plus len bytes of name, and the next one
            // begins right after it.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    // 21 values for each pass. The value 80 counts twice, as the end of the write and as the start
    // of the verification.
    EXPECT_EQ(42u, rewrites);
    EXPECT_EQ("P:100:      ", Appliance::ReadFile(SZF_UPDT_PROGRESS));
}

TEST_F(RedBootTest, NamesAndDevices)
{
    const std::string bytes = DirectoryOf(InstalledLayout());
    std::vector<UPDT_FIS_ENTRY> dir(6);
    std::memcpy(dir.data(), bytes.data(), bytes.size());
    struct Case {
        const char *name;
        // Place in the directory and also the device number; -1 marks a name that must not be
        // found.
        int index;
        const char *device;
        int fixed;
    } cases[] = {
        {"RedBoot", 0, "/dev/mtd0", 0}, {"ZIMAGE", 1, "/dev/mtd1", 0},         {"rd.gz", 2, "/dev/mtd2", 0},
        {"Vendor", 3, "/dev/mtd3", 1},  {"redboot config", 4, "/dev/mtd4", 1}, {"FIS Directory", 5, "/dev/mtd5", 1},
        {"rd", -1, nullptr, 0},         {"FIS Directory2", -1, nullptr, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        app.ClearLog();
        // Names match regardless of case but only as a whole: "ZIMAGE" is found, while "rd", the
        // beginning of an entry, and "FIS Directory2", an entry with one more character, are not.
        EXPECT_EQ(c.index, GetIdxByName(c.name, dir.data(), 6));
        const char *dev = SzUPDTGetDeviceByName(c.name);
        EXPECT_STREQ(c.device, dev);
        EXPECT_EQ(c.fixed, UPDTIsFixedRedBootPartition(c.name));
        // Checked in both directions: an unknown name is logged and a known one is not.
        EXPECT_EQ(c.index < 0, app.Logged(std::string("unknown partition name [") + c.name + "]"));
    }
    EXPECT_EQ(-1, GetIdxByName(nullptr, dir.data(), 6));
    EXPECT_EQ(-1, GetIdxByName("zImage", nullptr, 6));
    EXPECT_EQ(nullptr, SzUPDTGetDeviceByName(nullptr));
    EXPECT_TRUE(app.Logged("parameter error"));
}

TEST_F(RedBootTest, DumpsAreTakenWithoutAShell)
{
    // The update directory is the program's: no character of it is
    // interpreted.
    const std::string odd = "/volume1/upd@te $(touch /tmp/ran)";
    std::snprintf(gRun.szUpdateDir, sizeof(gRun.szUpdateDir), "%s", odd.c_str());
    // A file left in the dump folder must be gone afterwards, so that old dumps cannot be mixed
    // with those of this run.
    Appliance::WriteFile(odd + "/b@ckup/stale", "from an earlier run\n");
    const std::vector<Part> layout = InstalledLayout();
    MakeFlash(layout);
    const std::string bytes = DirectoryOf(layout);
    std::vector<UPDT_FIS_ENTRY> dir(6);
    std::memcpy(dir.data(), bytes.data(), bytes.size());

    ASSERT_EQ(0, UPDTBackupOldPartition(dir.data(), 6));
    const std::string chip = ChipOf(layout);
    for (const Part &p : layout) {
        // Each dump is the whole partition and not just its data, so it can restore the erased
        // part too. Names with a space, such as "mtd_RedBoot Config", are used as they are.
        EXPECT_TRUE(Appliance::ReadFile(odd + "/b@ckup/mtd_" + p.name) == chip.substr(p.base, p.size)) << p.name;
    }
    EXPECT_FALSE(Appliance::Exists(odd + "/b@ckup/stale"));
    // A shell would have run the command inside the folder name and created this file.
    EXPECT_FALSE(Appliance::Exists("/tmp/ran"));
    EXPECT_EQ("P:55:      ", Appliance::ReadFile("/tmp/update.progress"));
    EXPECT_TRUE(app.Logged("UPDTBackupOldPartition(") && app.Logged("command=[/bin/dd if=/dev/mtd4 of="));
}

TEST_F(RedBootTest, StagePFailures)
{
    struct Case {
        const char *name;
        std::vector<Part> parts; // empty: no flash
        bool group;
        int code;
        const char *logged;
    } cases[] = {
        {"no flash directory", {}, false, UPDT_EXIT_FLASH_DIR, "fail to get partition info"},
        {"a partition the plan cannot find",
         {{"RedBoot", 0, 0x4000, ""}, {"FIS Directory", 0x1B000, 0x1000, ""}},
         false,
         UPDT_EXIT_PATCH_INFO,
         "fail to initialize patch info"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.parts.empty()) {
            // Only the directory device is made. That is enough for these rows, which fail while
            // the directory is read or the plan is made, before a partition is dumped or written.
            vexasim::AddMtdPartition(5, "FIS Directory", 0x1000, kBlock, DirectoryOf(c.parts));
        }
        gRun.isGroupUpdate = c.group ? 1 : 0;
        app.ClearLog();
        bool rollback = true;
        EXPECT_EQ(c.code, StageP(&rollback));
        // Nothing has been written at this point, so the caller must not be told to roll back.
        EXPECT_FALSE(rollback);
        EXPECT_TRUE(app.Logged(c.logged)) << c.logged;
    }

    // A directory entry without a device stops the dumps.
    std::vector<Part> layout = InstalledLayout();
    layout.insert(layout.begin() + 5, Part{"extra", 0x1C000, 0x800, ""}); // past the others: partitions never overlap
    MakeFlash(InstalledLayout());
    // Programming can only clear bits, so the new directory has to go onto an erased partition. It
    // now has seven entries, 0x700 bytes, and still fits its block.
    ASSERT_EQ(0, VEXAMTDErasePartition("/dev/mtd5"));
    Appliance::WriteFile("/dev/mtd5", DirectoryOf(layout)); // programmed onto the erased directory
    ASSERT_EQ(0, VPLATMtdSync("/dev/mtd5"));
    app.ClearLog();
    // "extra" is in the directory but has no device, so its dump cannot be taken. The update stops
    // there, as going on would leave a partition that could not be restored.
    EXPECT_EQ(UPDT_EXIT_BACKUP, StageP());
    EXPECT_TRUE(app.Logged("fail to backup old patch info"));
}

TEST_F(RedBootTest, AGroupUpdateTakesNoDumpsAndMovesNothingItCannotRewrite)
{
    const std::vector<Part> layout = InstalledLayout();
    MakeFlash(layout);
    const std::string before = ReadChip();
    gRun.isGroupUpdate = 1;

    // The ramdisk would move for the kernel but has no dump to be rewritten
    // from: nothing is touched.
    WriteImage("zImage", Pattern("large zImage", 0x9800));
    EXPECT_EQ(UPDT_EXIT_FLASH_WRITE, StageP());
    EXPECT_TRUE(app.Logged("failed to update. [/volume1/upd@te/b@ckup/mtd_rd.gz] does not exist"));
    EXPECT_TRUE(ReadChip() == before);
    EXPECT_FALSE(Appliance::Exists(std::string(kPatch) + "/b@ckup"));

    // A kernel that fits is written.
    const std::string kernel = Pattern("new zImage", 0x6000);
    WriteImage("zImage", kernel);
    // The refused run has left its plan in the shared table; the second run needs a fresh one.
    RedBootSetUp();
    EXPECT_EQ(UPDT_EXIT_OK, StageP());
    std::vector<Part> expected = layout;
    expected[1].data = kernel;
    EXPECT_TRUE(ReadChip() == ChipOf(expected));
}

// --- The whole program on a RedBoot appliance ------------------------------

// The installed appliance with neither platform switch on, a flash of six
// windows, and the sample patch with a boot loader beside it.
class RedBootProgramTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::MakeDirs("/volume1");
        // A separate file system keeps the patch, its dumps and the archive off the disk and makes
        // them vanish together. It is mounted first, as everything written below /volume1 earlier
        // would be hidden by it.
        ASSERT_EQ(0, mount("tmpfs", "/volume1", "tmpfs", 0, "size=64m")) << std::strerror(errno);
        // The installed root of the system-migration copy is a folder here.
        app.InstallFake("/bin/mount");
        app.InstallFake("/bin/umount");
        vexasim::WriteInstalledX86System(app);
        app.SetProcFile("/proc/sys/kernel/vexa_dyn_module", "0\n");
        // The new images fit the partitions they belong to, 3 of 4, 7 of 8 and 9 of 12 blocks, so
        // the program tests run without a resize.
        spec_.images["RedBoot.msys"] = Pattern("new RedBoot", 0x3000);
        spec_.images["zImage"] = Pattern("new zImage", 0x7000);
        spec_.images["rd.bin"] = Pattern("new rd.bin", 0x9000);
        vexasim::WriteSamplePatch(app, vexasim::kSamplePatchDir, spec_);
        MakeFlash(InstalledLayout());
        // Reference for the rollback tests. They may call MakeFlash() again, since
        // InstalledLayout() gives the same bytes each time.
        before_ = ReadChip();
        app.ClearLog();
    }
    void TearDown() override
    {
        // The working directory is moved out of the mount first, and the lazy unmount then
        // succeeds even if something still has a file open there.
        chdir("/");
        umount2("/volume1", MNT_DETACH);
    }

    vexasim::RunResult RunUpdater() { return app.Run({std::string(vexasim::kSamplePatchDir) + "/updater"}); }
    static std::string Progress() { return Appliance::ReadFile("/tmp/update.progress"); }

    vexasim::SamplePatchSpec spec_;
    std::string before_;
};

TEST_F(RedBootProgramTest, TheProgramUpdatesTheFlash)
{
    const vexasim::RunResult run = RunUpdater();
    ASSERT_EQ(0, run.status) << run.out << run.err;
    // Searching backwards from position 0 can only match at the start, so this tests for the
    // prefix and ignores what follows it.
    EXPECT_EQ(0u, Progress().rfind("R:0:", 0)) << Progress();

    // The installed build is above 3798: the boot loader stays. The others
    // hold their new images, the fixed ones stay where they are.
    std::vector<Part> expected = InstalledLayout();
    expected[1].data = spec_.images["zImage"];
    expected[2].data = spec_.images["rd.bin"];
    // vendor is fixed, but that concerns its place and size only: its content is replaced like
    // that of the others.
    expected[3].data = spec_.images["vendor"];
    EXPECT_TRUE(ReadChip() == ChipOf(expected)) << "the chip holds the new images and entries";
    const std::string dir = vexasim::MtdContent(5);
    EXPECT_EQ(spec_.images["vendor"].size(), U32At(dir, 3 * 256 + 32));
    EXPECT_TRUE(app.Logged("This is junior, gszDevMtdPartition=[/dev/mtd5]"));
    EXPECT_TRUE(app.Logged("Skipping RedBoot.msys due to the checksum matches"));
    EXPECT_TRUE(app.Logged("Congratulation!! The update has been completed!!"));
    EXPECT_FALSE(Appliance::Exists(std::string(vexasim::kSamplePatchDir) + "/b@ckup"));
    EXPECT_TRUE(Appliance::Exists("/volume1/VexaUpgrade.tar"));
}

TEST_F(RedBootProgramTest, AFlashThatCannotBeWrittenIsRolledBack)
{
    // The fault hits the ramdisk, which is written after the kernel. The rollback thus has a
    // finished partition and a failed one to restore.
    vexasim::InjectMtdFault(2, "write", 3, EIO);
    const vexasim::RunResult run = RunUpdater();
    EXPECT_EQ(UPDT_EXIT_FLASH_WRITE, run.status) << run.out << run.err;
    // The record carries the exit code as a negative number, here for the flash write failure.
    EXPECT_EQ("P:-20:      ", Progress());
    EXPECT_TRUE(ReadChip() == before_) << "the chip is byte-identical to before";
    EXPECT_TRUE(app.Logged("fail to patch new binaries!!"));
    EXPECT_FALSE(app.Logged("UPDTRollBack() fail"));
    EXPECT_FALSE(Appliance::Exists(std::string(vexasim::kSamplePatchDir) + "/b@ckup"));
    EXPECT_FALSE(Appliance::Exists("/volume1/VexaUpgrade.tar"));
}

// A "b@ckup" in the update folder with the dumps of another unit's flash:
// a partition of each name and size, and a dumped directory of the same
// entries, without a record, with the record of the run on another build
// that took them, or with a whole record of a run on this very build (the
// other unit's boot loader configuration tells it apart), and with a record
// of this build that names two of the six dumps, or a record linked to
// /dev/zero (never read). The run dumps this flash afresh, and the rollback
// after the kernel fails three times puts back this flash, not the other
// one.
TEST_F(RedBootProgramTest, AnotherFlashsDumpsInTheUpdateFolderAreNotWrittenBack)
{
    std::vector<Part> other = InstalledLayout();
    for (Part &p : other) {
        // The directory has no data of its own and is skipped. The lengths stay the same, so its
        // dump equals that of this flash and cannot reveal that the dumps are foreign.
        if (!p.data.empty()) {
            p.data = Pattern("another unit's " + p.name, p.data.size());
        }
    }
    const std::string otherChip = ChipOf(other);
    const std::string dumps = std::string(vexasim::kSamplePatchDir) + "/b@ckup";
    const struct {
        const char *name;
        const char *installed; // the build the record names; nullptr: no record; a path: a link there
        std::size_t listed;    // dumps the record names
    } cases[] = {
        {"without a record", nullptr, 0},
        {"with the record of the other run on another build", "3700", 6},
        {"with a whole record of a run on this build", "25426", 6},
        {"with a record of this build naming two of the dumps", "25426", 2},
        {"with a record linked to /dev/zero", "/dev/zero", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts again from the installed flash, so the comparison with before_ does not
        // depend on how the row before ended.
        MakeFlash(InstalledLayout());
        std::vector<std::string> names;
        for (const Part &p : other) {
            names.push_back("mtd_" + p.name);
            Appliance::WriteFile(dumps + "/" + names.back(), otherChip.substr(p.base, p.size));
        }
        if (c.installed && std::string(c.installed) == "/dev/zero") {
            ASSERT_EQ(0, symlink("/dev/zero", (dumps + "/run.record").c_str()));
        } else if (c.installed) {
            // Cuts the record down to the first dumps while all six files stay in the folder, so
            // the record and the folder disagree in the row with two.
            names.resize(c.listed);
            vexasim::WriteRunRecord(dumps, "25556", c.installed, {"zImage", "rd.gz", "vendor"}, names);
        }
        app.ClearLog();
        // The kernel fails on all three tries, which forces a rollback. If the foreign dumps had
        // been kept, it would now write the other unit's kernel here.
        vexasim::InjectMtdFault(1, "write", 3, EIO);
        const vexasim::RunResult run = RunUpdater();
        EXPECT_EQ(UPDT_EXIT_FLASH_WRITE, run.status) << run.out << run.err;
        EXPECT_TRUE(app.Logged("Try to Update [/dev/mtd1] 3 counts failed ..."));
        EXPECT_TRUE(ReadChip() == before_) << "the chip is byte-identical to before";
        // The dump folder is removed after a rollback that worked, the foreign files and the
        // linked record with it.
        EXPECT_FALSE(Appliance::Exists(dumps));
    }
}

// The same dumps of another unit with a whole record of this build, over a
// flash whose kernel already holds the patch's: the record is neither this
// flash's nor one no run acted on. The run stops before it writes anything
// and says what to do; doing it finishes the update.
TEST_F(RedBootProgramTest, AnotherFlashsDumpsOverAWrittenKernelStopTheRunWithWhatToDo)
{
    std::vector<Part> layout = InstalledLayout();
    // Looks like a flash on which an earlier run had already written the kernel. A new dump would
    // save the patch's kernel as the old one, so the run cannot simply replace the dumps as it
    // does for an untouched flash.
    layout[1].data = spec_.images["zImage"];
    MakeFlash(layout);
    const std::string chip = ReadChip();
    std::vector<Part> other = InstalledLayout();
    // Only the boot loader configuration differs. No update writes that partition, so it still
    // tells the two units apart after the kernel has changed.
    other[4].data = Pattern("another unit's config", other[4].data.size());
    const std::string otherChip = ChipOf(other);
    const std::string dumps = std::string(vexasim::kSamplePatchDir) + "/b@ckup";
    std::vector<std::string> names;
    for (const Part &p : other) {
        names.push_back("mtd_" + p.name);
        Appliance::WriteFile(dumps + "/" + names.back(), otherChip.substr(p.base, p.size));
    }
    vexasim::WriteRunRecord(dumps, "25556", "25426", {"zImage", "rd.gz", "vendor"}, names);

    const vexasim::RunResult first = RunUpdater();
    EXPECT_EQ(UPDT_EXIT_BACKUP, first.status) << first.out << first.err;
    EXPECT_TRUE(ReadChip() == chip) << "nothing was written";
    const std::string message = Appliance::ReadFile("/tmp/update.message");
    EXPECT_NE(std::string::npos, message.find("Remove " + dumps + "/run.record")) << message;
    // Follows the advice of the message to the letter: only the record goes, the dumps stay.
    // Without a record the second run no longer stops at them.
    ASSERT_EQ(0, unlink((dumps + "/run.record").c_str()));

    const vexasim::RunResult second = RunUpdater();
    ASSERT_EQ(0, second.status) << second.out << second.err;
    std::vector<Part> expected = InstalledLayout();
    expected[1].data = spec_.images["zImage"];
    expected[2].data = spec_.images["rd.bin"];
    expected[3].data = spec_.images["vendor"];
    EXPECT_TRUE(ReadChip() == ChipOf(expected)) << "the chip holds the new images and entries";
}

// --- The msys layout ------------------------------------------------------

constexpr uint32_t kMBlock = UPDT_MSYS_ERASE_BLOCK;

class MSysTest : public RedBootTest {
protected:
    // The driver's table of eight partitions on "/dev/mtd0", which is the
    // whole flash with the first partition at its start. The other devices
    // hold eight blocks whatever the table says, so that the test's images
    // stay small; their data is what fits of the table's data length.
    void MakeMSys(const std::vector<std::pair<uint32_t, uint32_t>> &blocksAndLength)
    {
        for (std::size_t i = 0; i < blocksAndLength.size(); ++i) {
            // Device 0 stands for the whole flash, so it gets the size of all 967 blocks; the
            // others get eight.
            const uint32_t size = (i == 0 ? UPDT_MSYS_FLASH_BLOCKS : 8) * kMBlock;
            // Only the bytes are cut to the device. A kernel listed with 0x200000 bytes gets
            // 0x20000 on its device, while the table below still states the full length, which is
            // what the plan works with.
            const uint32_t length = std::min(blocksAndLength[i].second, size);
            vexasim::AddMtdPartition(static_cast<int>(i), gMSysPartNames[i], size, kMBlock,
                                     Pattern("old " + std::to_string(i), length));
        }
        std::string table;
        for (const auto &[blocks, length] : blocksAndLength) {
            // One line for each partition in flash order, size in bytes and then data length.
            // There is no start column, so the bases have to be summed up from the sizes.
            table += std::to_string(blocks * kMBlock) + " " + std::to_string(length) + "\n";
        }
        Appliance::WriteFile("/sys/class/mtd/mtd0/msys_table", table);
        Appliance::WriteFile("/sys/class/mtd/mtd0/msys_blocks", "967\n");
    }
    std::vector<UPDT_FIS_ENTRY> ReadMSys()
    {
        std::vector<UPDT_FIS_ENTRY> dir(UPDT_MSYS_PARTS);
        // Non-fatal because a fatal check returns without a value, which a function with a result
        // does not allow.
        EXPECT_EQ(UPDT_MSYS_PARTS, UPDTMSysGetPartitionInfo(dir.data(), UPDT_MSYS_PARTS));
        return dir;
    }
};

const std::vector<std::pair<uint32_t, uint32_t>> kMSysLayout = {
    {8, 0x18000}, {200, 0x200000}, {400, 0x400000}, {2, 0x100}, {1, 0x80}, {1, 0x600}, {300, 0}, {55, 0}};

TEST_F(MSysTest, PartitionTableAndPlans)
{
    MakeMSys(kMSysLayout);
    std::vector<UPDT_FIS_ENTRY> dir = ReadMSys();
    // Running sum of the sizes: the partitions lie back to back, so RedBoot with 8 blocks puts
    // zImage at block 8 and rd.gz at block 208.
    uint32_t base = 0;
    for (int i = 0; i < UPDT_MSYS_PARTS; ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(gMSysPartNames[i], dir[i].szName);
        EXPECT_EQ(base, dir[i].ulFlashBase);
        EXPECT_EQ(kMSysLayout[i].first * kMBlock, dir[i].ulSize);
        EXPECT_EQ(kMSysLayout[i].second, dir[i].ulDataLength);
        base += dir[i].ulSize;
    }

    struct Case {
        const char *name;
        std::vector<std::pair<std::string, uint32_t>> images;
        int result;
        // Blocks less need, as on the other layout. With nothing carried, RedBoot holds 0x18000
        // bytes in 6 of 8 blocks and has 2 left, zImage needs 128 of 200 and has 72, rd.gz needs
        // 256 of 400 and has 144.
        std::vector<int32_t> balances; // of the six rows
        std::vector<int> flags;
        const char *logged;
    } cases[] = {
        {"nothing carried",
         {},
         0,
         {2, 72, 144, 1, 0, 0},
         {0, 0, 0, 0, 0, 0},
         "Available flash units = 967 blocks, eraseblock = 16384 bytes"},
        {"a larger kernel",
         {{"zImage", 201 * kMBlock}},
         0,
         {2, -1, 144, 1, 0, 0},
         {0, 1, 0, 0, 0, 0},
         "nblock[201] balance[-1]"},
        {"kernel and ramdisk",
         {{"zImage", 0x100000}, {"rd.bin", 400 * kMBlock + 1}},
         0,
         {2, 136, -1, 1, 0, 0},
         {0, 1, 1, 0, 0, 0},
         "nblock[401]"},
        {"more than the flash",
         {{"zImage", 600 * kMBlock}, {"rd.bin", 400 * kMBlock}},
         -1,
         {},
         {},
         "the binary size exceeds flash size limit(total = 1000 blocks)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const char *f : {"zImage", "rd.bin"}) {
            unlink((std::string(kPatch) + "/" + f).c_str());
        }
        for (const auto &[file, size] : c.images) {
            WriteImage(file, Pattern(file, size));
        }
        RedBootSetUp();
        app.ClearLog();
        ASSERT_EQ(c.result, UPDTMSysInitPatchInfo(dir.data(), UPDT_MSYS_PARTS));
        EXPECT_TRUE(app.Logged(c.logged)) << c.logged;
        EXPECT_EQ(kMBlock, gEraseBlockSize);
        // The row that is refused lists no balances, so nothing is compared there and the table it
        // leaves is not relied on.
        for (std::size_t r = 0; r < c.balances.size(); ++r) {
            SCOPED_TRACE(gPartTable[r].szName);
            EXPECT_EQ(c.balances[r], gPartTable[r].balance);
            EXPECT_EQ(c.flags[r], gPartTable[r].flag);
        }
    }
}

TEST_F(MSysTest, ARePartitionFormatsWritesEveryPartitionAndRollsBack)
{
    // Small partitions, so that the images stay small.
    const std::vector<std::pair<uint32_t, uint32_t>> layout = {{2, 0x5000}, {3, 0x9000}, {4, 0x4000}, {1, 0x100},
                                                               {1, 0x80},   {1, 0x600},  {955, 0},    {0, 0}};
    MakeMSys(layout);
    std::vector<UPDT_FIS_ENTRY> dir = ReadMSys();
    // The step is called directly here, so the test itself lays out the dumps it reads. Each is
    // cut to the blocks of the table, because the simulated devices are larger than the
    // partitions.
    for (int i = 0; i < 6; ++i) {
        const std::string name = gMSysPartNames[i];
        Appliance::WriteFile(std::string(kPatch) + "/b@ckup/mtd_" + name,
                             vexasim::MtdContent(i).substr(0, layout[static_cast<std::size_t>(i)].first * kMBlock));
    }
    // The msys flash takes writes over old data; the flash model is NOR, so
    // the kernel's partition starts erased.
    ASSERT_EQ(0, VEXAMTDErasePartition("/dev/mtd1"));
    // One byte into a fifth block gives a balance of 3 - 5 = -2. rd.gz needs one of its four
    // blocks, has three to spare, and goes down to two.
    const std::string kernel = Pattern("msys kernel", 4 * kMBlock + 1); // 5 blocks in 3
    WriteImage("zImage", kernel);
    ASSERT_EQ(0, UPDTMSysInitPatchInfo(dir.data(), UPDT_MSYS_PARTS));
    const std::string ramdiskBefore = vexasim::MtdContent(2);
    const std::string loaderBefore = vexasim::MtdContent(0);

    ASSERT_EQ(0, UPDTMSysDoPatch(dir.data(), UPDT_MSYS_PARTS));
    // The ramdisk (balance 3) gives two blocks; every partition is written
    // again, from the patch or from its dump, the empty ones not at all.
    EXPECT_EQ("format 967\npartition 2 5 2 1 1 1 955 0\n", vexasim::MtdAttribute(0, "msys_calls") + "\n");
    EXPECT_TRUE(app.Logged("NEED RE-PARTITION!!"));
    EXPECT_TRUE(kernel == vexasim::MtdContent(1).substr(0, kernel.size()));
    // The ramdisk and the boot loader are written back from their dumps, so their bytes must be
    // the same as before the new partition table.
    EXPECT_TRUE(ramdiskBefore == vexasim::MtdContent(2));
    EXPECT_TRUE(loaderBefore == vexasim::MtdContent(0));
    EXPECT_TRUE(app.Logged("command=[/bin/dd if=/volume1/upd@te/b@ckup/mtd_RedBoot of=/dev/mtd0 bs=16384]"));
    EXPECT_TRUE(app.Logged("command=[/bin/dd if=/volume1/upd@te/zImage of=/dev/mtd1 bs=16384]"));
    EXPECT_TRUE(app.Logged("command=[/bin/dd if=/volume1/upd@te/b@ckup/mtd_FIS Directory of=/dev/mtd5 bs=16384]"));
    EXPECT_FALSE(app.Logged("of=/dev/mtd6"));
    EXPECT_EQ("P:90:      ", Appliance::ReadFile("/tmp/update.progress"));

    // The rollback puts the old table back and every dump.
    app.ClearLog();
    ASSERT_EQ(0, UPDTMSysRollBack(dir.data(), UPDT_MSYS_PARTS, 1));
    // The attribute collects all calls, so the two lines of the update come first. The rollback
    // formats again and then restores 3 blocks for zImage and 4 for rd.gz.
    EXPECT_EQ("format 967\npartition 2 5 2 1 1 1 955 0\nformat 967\npartition 2 3 4 1 1 1 955 0\n",
              vexasim::MtdAttribute(0, "msys_calls") + "\n");
    EXPECT_TRUE(app.Logged("command=[/bin/dd if=/volume1/upd@te/b@ckup/mtd_zImage of=/dev/mtd1 bs=16384]"));
}

TEST_F(MSysTest, PatchFailuresComeBeforeTheFormat)
{
    // No dumps are written for this layout and the patch holds a kernel only, so each row lacks
    // the bytes for the partitions that are to be rewritten.
    MakeMSys({{2, 0x5000}, {3, 0x9000}, {4, 0x4000}, {1, 0x100}, {1, 0x80}, {1, 0x600}, {955, 0}, {0, 0}});
    std::vector<UPDT_FIS_ENTRY> dir = ReadMSys();
    WriteImage("zImage", Pattern("msys kernel", 4 * kMBlock + 1));
    ASSERT_EQ(0, UPDTMSysInitPatchInfo(dir.data(), UPDT_MSYS_PARTS));

    struct Case {
        const char *name;
        bool group;
        const char *logged;
    } cases[] = {
        {"a group update needs every image", true, "failed to update. [RedBoot.msys] does not exist"},
        {"an update needs the dumps", false, "failed to update. [/volume1/upd@te/b@ckup/mtd_RedBoot] does not exist"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The plan is made anew for each row, so that the second does not start from a table the
        // first attempt has already worked on.
        ASSERT_EQ(0, UPDTMSysInitPatchInfo(dir.data(), UPDT_MSYS_PARTS));
        gRun.isGroupUpdate = c.group ? 1 : 0;
        app.ClearLog();
        EXPECT_EQ(-1, UPDTMSysDoPatch(dir.data(), UPDT_MSYS_PARTS));
        EXPECT_TRUE(app.Logged(c.logged)) << c.logged;
        // Formatting loses the whole flash, so every source must be found before it. The attribute
        // appears with the first call to the driver, and its absence shows that none was made.
        EXPECT_FALSE(Appliance::Exists("/sys/class/mtd/mtd0/msys_calls")) << "nothing was formatted";
    }

    // A driver that refuses the format.
    gRun.isGroupUpdate = 0;
    vexasim::InjectMtdFault(0, "msys_format", 1, EIO);
    // The counts add up to the 967 blocks of the flash, so the refusal comes from the injected
    // fault and not from the table.
    const uint32_t blocks[UPDT_MSYS_PARTS] = {2, 3, 4, 1, 1, 1, 955, 0};
    app.ClearLog();
    EXPECT_EQ(-1, UPDTMSysFormat(blocks));
    EXPECT_TRUE(app.Logged("failed to format, errno = 5"));
    // The refused format is recorded, but no partition line follows it: a failed format must not
    // be followed by a new table.
    EXPECT_EQ("format 967", vexasim::MtdAttribute(0, "msys_calls"));
}

} // namespace
