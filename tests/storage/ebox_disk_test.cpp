// Disks of expansion units as the disk functions see them: the number of a
// two-letter disk from its place in its unit, the container and index of a
// disk, and whether a unit is switched on.
#include <string>
#include <tuple>

#include "ebox_fixture.h"
#include "storage/external/external_int.h"
#include "vexa/disk.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"

namespace {

using storage_test::Chip;
using vexasim::Appliance;

class EBoxDiskTest : public storage_test::EBoxTest {
protected:
    // Disk number, bay bit, unit index and partition, compared at once.
    static std::tuple<int, int, int, int> Fields(const DISK_TOPOLOGY &t)
    {
        return {t.diskNumber, t.bayType, t.unitIndex, t.partitionNumber};
    }

    void SetUp() override
    {
        EBoxTest::SetUp();
        storage::internal::ExternalPortMasksReset();
        // sda to sdd internal, sdg and sdh eSATA (where units attach).
        Appliance::WriteFile("/etc.defaults/vexainfo.conf",
                             "usbportcfg=\"0x30\"\ninternalportcfg=\"0xf\"\nesataportcfg=\"0xc0\"\n");
    }
    void TearDown() override
    {
        storage::internal::ExternalPortMasksReset();
        EBoxTest::TearDown();
    }

    // A QF3433 of three chips on sdg (the secondary chips in EMID order
    // whatever their hosts), and a QF632 on sdh; the unit order numbers the
    // QF632 first.
    static void TwoUnits(bool blQf632Off = false)
    {
        AddChip({.host = "host3", .devices = "/dev/sdga,/dev/sdgb,/dev/sdgc"});
        AddChip({.host = "host4", .emid = "2", .devices = "/dev/sdgg,/dev/sdgh,/dev/sdgi"});
        AddChip({.host = "host5", .emid = "1", .devices = "/dev/sdgd,/dev/sdge,/dev/sdgf"});
        AddChip({.host = "host6",
                 .unique = "QF632",
                 .devices = "/dev/sdha,/dev/sdhb",
                 .portNo = "2",
                 .sataHost = "7",
                 .off = blQf632Off});
        Appliance::WriteFile("/tmp/eunitseq", "eunitseq=\"sdh,sdg\"\n");
    }
};

TEST_F(EBoxDiskTest, TwoLetterDisksAreNumberedByTheirPlaceInTheUnit)
{
    TwoUnits();
    struct Case {
        const char *path;
        DISK_TOPOLOGY topology;
    } cases[] = {
        {"/dev/sdga", {.diskNumber = 1, .bayType = DISK_BAY_EUNIT, .unitIndex = 7, .partitionNumber = 0}},
        {"/dev/sdgc3", {.diskNumber = 3, .bayType = DISK_BAY_EUNIT, .unitIndex = 7, .partitionNumber = 3}},
        // Behind the second chip (EMID 1, although on host5).
        {"sdge", {.diskNumber = 5, .bayType = DISK_BAY_EUNIT, .unitIndex = 7, .partitionNumber = 0}},
        {"/dev/sdgi1", {.diskNumber = 9, .bayType = DISK_BAY_EUNIT, .unitIndex = 7, .partitionNumber = 1}},
        {"/dev/sdhb", {.diskNumber = 2, .bayType = DISK_BAY_EUNIT, .unitIndex = 8, .partitionNumber = 0}},
        // A letter of the port that no unit lists is an eSATA disk.
        {"/dev/sdgz", {.diskNumber = 7, .bayType = DISK_BAY_ESATA, .unitIndex = 0, .partitionNumber = 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        DISK_TOPOLOGY t = {-7, -7, -7, -7};
        ASSERT_EQ(0, VEXADiskPathParse(c.path, &t));
        EXPECT_EQ(Fields(c.topology), Fields(t));
    }

    // A platform without units cannot place the disk: number 0.
    storage::internal::EBoxSupportForget();
    SupportAnswer(0);
    DISK_TOPOLOGY t = {-7, -7, -7, -7};
    ASSERT_EQ(0, VEXADiskPathParse("/dev/sdgc", &t));
    EXPECT_EQ(0, t.diskNumber);
    EXPECT_EQ(7, t.unitIndex);
}

TEST_F(EBoxDiskTest, ContainerAndIndexOfADisk)
{
    TwoUnits();
    struct Case {
        const char *path;
        int container;
        int index;
    } cases[] = {
        {"/dev/sdgb", 2, 2},
        {"/dev/sdgf2", 2, 6},
        {"sdha", 1, 1},
        {"sdhb5", 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        DISK_TOPOLOGY t{};
        ASSERT_EQ(0, VEXADiskPathParse(c.path, &t));
        int container = -7;
        int index = -7;
        ASSERT_EQ(0, VEXADiskCnrIdxShiftGet(&t, c.path, &container, &index));
        EXPECT_EQ(c.container, container);
        EXPECT_EQ(c.index, index);
    }

    // Other disks keep their bay's numbers, whatever the path says.
    const DISK_TOPOLOGY internal = {
        .diskNumber = 3, .bayType = DISK_BAY_INTERNAL, .unitIndex = 0, .partitionNumber = 1};
    int container = -7;
    int index = -7;
    ASSERT_EQ(0, VEXADiskCnrIdxShiftGet(&internal, "/dev/sdc1", &container, &index));
    EXPECT_EQ(0, container);
    EXPECT_EQ(3, index);

    // An expansion-unit disk that no unit lists has no place.
    const DISK_TOPOLOGY stray = {.diskNumber = 0, .bayType = DISK_BAY_EUNIT, .unitIndex = 7, .partitionNumber = 0};
    EXPECT_EQ(-1, VEXADiskCnrIdxShiftGet(&stray, "/dev/sdgz", &container, &index));
    EXPECT_TRUE(app.Logged("Cant't find the location of /dev/sdgz"));

    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(-1, VEXADiskCnrIdxShiftGet(nullptr, "/dev/sdga", &container, &index));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, VEXADiskCnrIdxShiftGet(&stray, "/dev/sdga", &container, nullptr));
}

TEST_F(EBoxDiskTest, OnlyUnitsThatAreOnPlaceTheirDisks)
{
    TwoUnits(/*blQf632Off=*/true);
    const DISK_TOPOLOGY t = {.diskNumber = 2, .bayType = DISK_BAY_EUNIT, .unitIndex = 8, .partitionNumber = 0};
    int container = -7;
    int index = -7;
    EXPECT_EQ(-1, VEXADiskCnrIdxShiftGet(&t, "/dev/sdhb", &container, &index));
    EXPECT_TRUE(app.Logged("Cant't find the location of /dev/sdhb"));

    // Without expansion units nothing is enumerated.
    storage::internal::EBoxSupportForget();
    SupportAnswer(3);
    const DISK_TOPOLOGY g = {.diskNumber = 1, .bayType = DISK_BAY_EUNIT, .unitIndex = 7, .partitionNumber = 0};
    EXPECT_EQ(-1, VEXADiskCnrIdxShiftGet(&g, "/dev/sdga", &container, &index));
    EXPECT_TRUE(app.Logged("Failed to enum ebox"));
}

TEST_F(EBoxDiskTest, PowerStateOfAUnit)
{
    TwoUnits(/*blQf632Off=*/true);
    vlibc::Owned<EBOX_HOST_INFO, VEXAEBoxHostInfoFree> units;
    ASSERT_EQ(2, VEXAEBoxHostInfoEnum(units.ptr()));
    EBOX_HOST_INFO *qf3433 = units.get();
    EBOX_HOST_INFO *qf632 = units.get()->next;
    EXPECT_EQ(1, VEXAEBoxHostIsPowerOn(qf3433));
    EXPECT_EQ(0, VEXAEBoxHostIsPowerOn(qf632));
    EXPECT_EQ(0, VEXAEBoxHostIsPowerOn(nullptr));

    // A unit whose state cannot be read is not taken for one that is off.
    FailRequests("host3", 10);
    EXPECT_EQ(-1, qf3433->handle.IsPowerOn(&qf3433->handle, nullptr));
    EXPECT_EQ(1, VEXAEBoxHostIsPowerOn(qf3433));

    // A record without a unit handle has no state to ask.
    EBOX_HOST_INFO bare{};
    EXPECT_EQ(0, VEXAEBoxHostIsPowerOn(&bare));
}

} // namespace
