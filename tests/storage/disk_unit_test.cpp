// Disks: bay type bits, partition numbers and the names and paths of
// partitions, worked out from the text alone.
#include <string>

#include <gtest/gtest.h>

#include "vexa/disk.h"
#include "vexa/external.h"
#include "vlibc/error_state.h"

namespace {

TEST(DiskNameTest, BayTypeBitOfEachPort)
{
    struct Case {
        int port;
        int ret;
        int bit;
    } cases[] = {
        {DISK_PORT_INTERNAL, 0, DISK_BAY_INTERNAL},
        {DISK_PORT_ESATA, 0, DISK_BAY_ESATA},
        {DISK_PORT_EUNIT, 0, DISK_BAY_EUNIT},
        {DISK_PORT_USB, 0, DISK_BAY_USB},
        {DISK_PORT_CACHE, 0, DISK_BAY_CACHE},
        {DISK_PORT_BOOT, -1, -7},
        {DISK_PORT_ISD, -1, -7},
        {DISK_PORT_OTHER, -1, -7},
        {DISK_PORT_UNKNOWN, -1, -7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        // Ports without a bay are refused, and the caller's value stays as it was; -7 makes an
        // unwanted write visible.
        int bit = -7;
        EXPECT_EQ(c.ret, VEXADiskTypeBitGet(c.port, &bit));
        EXPECT_EQ(c.bit, bit);
    }
}

TEST(DiskNameTest, PartitionNumbers)
{
    // The capacity counts the closing zero: "sdb" fits in 4 bytes, while "sdbc" needs 5 and fails.
    // A number of 0 is not split off, so md0 keeps its full name, but md10 is read as "md" with
    // partition 10.
    struct Case {
        const char *path;
        int capacity;
        int ret;
        const char *name;
    } cases[] = {
        {"md0", 32, 0, "md0"},    {"sda10", 32, 10, "sda"},
        {"sdb", 32, 0, "sdb"},    {"/dev/sdc3", 32, 3, "/dev/sdc"},
        {"sdaa5", 32, 5, "sdaa"}, {"vexaboot1", 32, 1, "vexaboot"},
        {"md10", 32, 10, "md"},   {"sdb3", 4, 3, "sdb"},
        {"sdb", 4, 0, "sdb"},     {"sdbc3", 4, -1, ""},
        {"/dev/sdzz", 4, -1, ""}, {"sdb3", 1, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " in " + std::to_string(c.capacity));
        char name[32] = "x";
        EXPECT_EQ(c.ret, VEXADiskPartitionNumGet(c.path, name, c.capacity));
        // After a failure the contents of the buffer are not promised, so they are compared only
        // on success.
        if (c.ret >= 0) {
            EXPECT_STREQ(c.name, name);
        }
    }
    char name[32];
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(-1, VEXADiskPartitionNumGet(nullptr, name, sizeof(name)));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST(DiskNameTest, PartitionNumberRemoved)
{
    // Unlike the query above, this one also strips a 0, so /dev/md0 becomes /dev/md. The buffer
    // has to hold the input and not just the result: /dev/sdb3 needs 10 bytes, and 9 are refused
    // although /dev/sdb would fit.
    struct Case {
        const char *path;
        int capacity;
        int ret;
        const char *disk;
    } cases[] = {
        {"/dev/sdb3", 32, 0, "/dev/sdb"}, {"sda10", 32, 0, "sda"},        {"/dev/sdb", 32, 0, "/dev/sdb"},
        {"vexaboot2", 32, 0, "vexaboot"}, {"/dev/md0", 32, 0, "/dev/md"}, {"/dev/sdb3", 10, 0, "/dev/sdb"},
        {"/dev/sdb3", 9, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        char disk[32] = "";
        EXPECT_EQ(c.ret, VEXADiskPartitionNumRemove(c.path, disk, c.capacity));
        if (c.ret == 0) {
            EXPECT_STREQ(c.disk, disk);
        }
    }
}

TEST(DiskPartitionNameTest, NamesAndPathsOfPartitions)
{
    // The number is appended without a separator, so md2 with partition 1 becomes md21. Partition
    // 0 would mean the whole disk and is refused.
    struct Case {
        const char *disk;
        int partition;
        int ret;
        const char *name;
    } cases[] = {
        {"/dev/sdb", 5, 0, "sdb5"},   {"sdb", 1, 0, "sdb1"},   {"/dev/sdaa", 3, 0, "sdaa3"}, {"/dev/md2", 1, 0, "md21"},
        {"/dev/vexaboot", 1, -1, ""}, {"vexaboot", 2, -1, ""}, {"/dev/sdb", 0, -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.disk) + " " + std::to_string(c.partition));
        char name[32] = "";
        char path[32] = "";
        EXPECT_EQ(c.ret, VEXADiskDevicePartitionNameGet(c.disk, c.partition, name, sizeof(name)));
        // The path query must accept and refuse the same input as the name query; on success its
        // result is the name with /dev/ in front.
        EXPECT_EQ(c.ret, VEXADiskDevicePartitionPathGet(c.disk, c.partition, path, sizeof(path)));
        if (c.ret == 0) {
            EXPECT_STREQ(c.name, name);
            EXPECT_EQ("/dev/" + std::string(c.name), path);
        }
    }

    // "/dev/sdb5" has nine characters and needs a tenth byte for the closing zero, so 9 fails and
    // 10 is the smallest size that works.
    char small[9];
    EXPECT_EQ(-1, VEXADiskDevicePartitionPathGet("/dev/sdb", 5, small, sizeof(small)));
    char fits[10];
    EXPECT_EQ(0, VEXADiskDevicePartitionPathGet("/dev/sdb", 5, fits, sizeof(fits)));
    EXPECT_STREQ("/dev/sdb5", fits);
}

} // namespace
