// File systems: types of statfs magic numbers, little-endian values of
// on-disk fields and the progress names of devices, from the values alone.
#include <cstdint>

#include <gtest/gtest.h>

#include "vexa/fs.h"
#include "vlibc/error_state.h"

namespace {

// Holds three value-only functions to tables of inputs and expected results: a magic number to a
// file system type, raw bytes to a number, and a path to a short name. The rows do not depend on
// each other, and SCOPED_TRACE puts the input into the message of a failed check. Only the closing
// null-path check reads the shared error code, which it clears first.
TEST(FsMagicTest, TypeOfEachMagic)
{
    // The last row is the CIFS magic after a signed 32-bit field: where long has 64 bits it widens
    // to 0xFFFFFFFFFF534D42 and must still give the type of 0xFF534D42.
    struct Case {
        long magic;
        int type;
    } cases[] = {
        {0x4D44, FS_TYPE_VFAT},      {0xEF53, FS_TYPE_EXT3},
        {0x6969, FS_TYPE_EXT3},      {0x01021994, FS_TYPE_EXT3},
        {0x9123683E, FS_TYPE_BTRFS}, {0x2FC12FC1, FS_TYPE_ZFS},
        {0x5346544E, FS_TYPE_NTFS},  {0x65735546, FS_TYPE_NTFS},
        {0xFF534D42, FS_TYPE_CIFS},  {0x482B, FS_TYPE_HFSPLUS},
        {0x9660, FS_TYPE_ISO9660},   {0x15013346, FS_TYPE_UDF},
        {0x24051905, FS_TYPE_UBIFS}, {0x9FA0, FS_TYPE_UNKNOWN},
        {0, FS_TYPE_UNKNOWN},        {static_cast<long>(static_cast<int32_t>(0xFF534D42)), FS_TYPE_CIFS},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.magic);
        EXPECT_EQ(c.type, VEXAFSTypeFromMagic(c.magic));
    }
}

TEST(FsMagicTest, LittleEndianValues)
{
    // The lowest byte comes first: 0C B1 gives 0xB10C, and four bytes from bytes + 1 (B1 BA 00 FF)
    // give 0xFF00BAB1. A null pointer or a count of 0 or less gives 0.
    const unsigned char bytes[] = {0x0C, 0xB1, 0xBA, 0x00, 0xFF};
    struct Case {
        const unsigned char *p;
        int count;
        uint32_t value;
    } cases[] = {
        {bytes, 1, 0x0C},           {bytes, 2, 0xB10C}, {bytes, 3, 0xBAB10C}, {bytes, 4, 0x00BAB10C},
        {bytes + 1, 4, 0xFF00BAB1}, {bytes, 0, 0},      {bytes, -1, 0},       {nullptr, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(c.value, VEXAFSLeValueGet(c.p, c.count));
    }
}

TEST(FsProgressNameTest, ProgressNames)
{
    struct Case {
        const char *path;
        // The capacity includes the terminating NUL: "md2" needs 4 bytes and just fits, "md22"
        // needs 5 and fails.
        int capacity;
        int ret;
        const char *name;
    } cases[] = {
        {"/dev/mapper/name", 64, 0, "mapper.name"},
        {"/dev/vg1/volume_1", 64, 0, "vg1.volume_1"},
        {"/dev/md2", 64, 0, "md2"},
        {"/volume2", 64, 0, "volume2"},
        {"/volume2/share", 64, 0, "share"},
        {"md3", 64, 0, "md3"},
        {"/dev/md2", 4, 0, "md2"},
        {"/dev/md22", 4, -1, ""},
        {"/dev/md2", 0, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        char name[64] = "";
        EXPECT_EQ(c.ret, VEXAFSProgressNameGet(c.path, name, c.capacity));
        if (c.ret == 0) {
            EXPECT_STREQ(c.name, name);
        }
    }
    char name[8];
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(-1, VEXAFSProgressNameGet(nullptr, name, sizeof(name)));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

} // namespace
