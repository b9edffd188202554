// The names the LVM code derives from group and volume names.
#include <gtest/gtest.h>

#include <string>

#include "storage/lvm/lvm_int.h"

namespace {

// Doubling the dashes inside names leaves the single dash as the separator. Otherwise my-vg with
// volume a would read "my-vg-a", the same as group my with volume vg-a.
TEST(LvmNames, DeviceMapperPathDoublesDashes)
{
    struct Case {
        const char *vg;
        const char *lv;
        const char *path;
    } cases[] = {
        {.vg = "vg1", .lv = "volume_1", .path = "/dev/mapper/vg1-volume_1"},
        {.vg = "vg1", .lv = "iscsi-lun-2", .path = "/dev/mapper/vg1-iscsi--lun--2"},
        {.vg = "my-vg", .lv = "a", .path = "/dev/mapper/my--vg-a"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lv);
        char buf[269] = "";
        EXPECT_TRUE(storage::internal::LvmDmPath(c.vg, c.lv, buf, sizeof(buf)));
        EXPECT_STREQ(c.path, buf);
    }
    // The path has 24 characters and needs 25 bytes with its terminator, so 16 must be refused.
    char small[16];
    EXPECT_FALSE(storage::internal::LvmDmPath("vg1", "volume_1", small, sizeof(small)));
}

// The number after "vg" must end the path and have no leading zero, though 0 itself is valid. A
// slash, a letter or a second word after it is refused.
TEST(LvmNames, GroupPathOfTheSystemsForm)
{
    struct Case {
        const char *path;
        bool ok;
    } cases[] = {
        {.path = "/dev/vg1", .ok = true},   {.path = "/dev/vg0", .ok = true},   {.path = "/dev/vg1000", .ok = true},
        {.path = "/dev/vg", .ok = false},   {.path = "/dev/vg01", .ok = false}, {.path = "/dev/vg1/", .ok = false},
        {.path = "/dev/vg1x", .ok = false}, {.path = "/dev/md2", .ok = false},  {.path = "/dev/vg1 -rf", .ok = false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.ok, storage::internal::LvmIsVgPath(c.path));
    }
    EXPECT_FALSE(storage::internal::LvmIsVgPath(nullptr));
}

} // namespace
