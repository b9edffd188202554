// Expansion units from the SCSI hosts: chips into units, unit numbers from
// the unit order, secondary chips joining their unit, and the unit and
// position of a disk.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ebox_fixture.h"
#include "vexa/disk.h"
#include "vlibc/owner.h"

namespace {

using storage_test::Chip;
using storage_test::EBoxTest;
using vexasim::Appliance;

using HostList = vlibc::Owned<EBOX_HOST_INFO, VEXAEBoxHostInfoFree>;

// Flattens the linked records of a unit into vectors, so a test can compare the disks and the
// chips, including their order, in one expectation.
class EBoxHostTest : public EBoxTest {
protected:
    // A unit without a device list gives an empty vector, just like one whose list is empty.
    static std::vector<std::string> Devices(const EBOX_HOST_INFO *unit)
    {
        std::vector<std::string> devices;
        for (int i = 0; unit->pDeviceList && i < unit->pDeviceList->count; ++i) {
            devices.emplace_back(VLIBCSzListGet(unit->pDeviceList, i));
        }
        return devices;
    }
    // Starts behind the unit's own handle, which stands for the whole unit and is no chip. The
    // first host in the result is that of the primary chip.
    static std::vector<int> ChipHosts(const EBOX_HOST_INFO *unit)
    {
        std::vector<int> hosts;
        for (const EBOX_HANDLE *chip = unit->handle.next; chip; chip = chip->next) {
            hosts.push_back(chip->hostNumber);
        }
        return hosts;
    }
    // Two units: a QF3433 on host3 and a QF632 on host6.
    static void TwoUnits()
    {
        // The defaults of Chip supply the rest: EMID "0" makes both chips primaries, so each
        // founds a unit of its own.
        AddChip({.host = "host3", .devices = "/dev/sdga,/dev/sdgb,/dev/sdgc"});
        AddChip({.host = "host6", .unique = "QF632", .devices = "/dev/sdha,/dev/sdhb", .portNo = "2", .sataHost = "7"});
    }
};

TEST_F(EBoxHostTest, PrimaryAndTwoSecondaryChipsMakeOneUnit)
{
    // The secondary chips are found in host order, but join in EMID order.
    AddChip({.host = "host3", .devices = "/dev/sdga,/dev/sdgb,/dev/sdgc", .deepSleep = "yes"});
    AddChip({.host = "host4", .emid = "2", .devices = "/dev/sdgg,/dev/sdgh,/dev/sdgi"});
    AddChip({.host = "host5", .emid = "1", .devices = "/dev/sdgd,/dev/sdge,/dev/sdgf"});

    HostList units;
    ASSERT_EQ(1, VEXAEBoxHostInfoEnum(units.ptr()));
    const EBOX_HOST_INFO *unit = units.get();
    EXPECT_STREQ("1095", unit->szVendorId);
    EXPECT_STREQ("3726", unit->szDeviceId);
    EXPECT_STREQ("/sys/class/scsi_host/host3/", unit->szHostPath);
    EXPECT_EQ(3, unit->hostNumber);
    EXPECT_EQ(1, unit->unitNumber);
    EXPECT_EQ(1, unit->blDeepSleep);
    // EMID 1 on host5 brings sdgd to sdgf before EMID 2 on host4 brings sdgg to sdgi. Joining in
    // host order would swap the last two groups and so change the disk numbers.
    EXPECT_EQ((std::vector<std::string>{"/dev/sdga", "/dev/sdgb", "/dev/sdgc", "/dev/sdgd", "/dev/sdge", "/dev/sdgf",
                                        "/dev/sdgg", "/dev/sdgh", "/dev/sdgi"}),
              Devices(unit));
    EXPECT_EQ((std::vector<int>{3, 5, 4}), ChipHosts(unit));
    EXPECT_EQ(nullptr, unit->next);

    // The unit handle answers for the whole unit.
    EBOX_HANDLE *h = &units.get()->handle;
    // Called on the unit handle, the operation covers its three chips: nine disks, not the three
    // of the primary.
    EXPECT_EQ(9, h->MaxDiskGet(h));
    EXPECT_STREQ("Vexamark-QF3433", h->UniqueGet(h));
    char paths[256];
    ASSERT_EQ(1, h->DiskPathGet(h, paths, sizeof(paths)));
    EXPECT_STREQ("/dev/sdga,/dev/sdgb,/dev/sdgc,/dev/sdgd,/dev/sdge,/dev/sdgf,/dev/sdgg,/dev/sdgh,/dev/sdgi", paths);
}

// A unit's number is the place of its first disk's prefix in the order. With "sdh,sdg", /dev/sdha
// matches item 1 and /dev/sdga item 2. Empty items use up no number, so ",sdh,,sdg" gives the same
// result.
TEST_F(EBoxHostTest, UnitNumbersFollowTheUnitOrder)
{
    TwoUnits();
    struct Case {
        const char *name;
        const char *order; // NULL: no order file
        int host3;
        int host6;
    } cases[] = {
        {.name = "without an order every unit is 1", .order = nullptr, .host3 = 1, .host6 = 1},
        {.name = "by the prefix of the first disk", .order = "eunitseq=sdh,sdg\n", .host3 = 2, .host6 = 1},
        {.name = "a unit the order does not name is 0", .order = "eunitseq=sdg\n", .host3 = 1, .host6 = 0},
        {.name = "no unit named", .order = "eunitseq=sdx,sdy\n", .host3 = 0, .host6 = 0},
        {.name = "empty items name nothing", .order = "eunitseq=,sdh,,sdg\n", .host3 = 2, .host6 = 1},
        {.name = "an empty order is none", .order = "eunitseq=\n", .host3 = 1, .host6 = 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.order) {
            Appliance::WriteFile("/tmp/eunitseq", c.order);
        } else {
            // The file of an earlier row would still be there, so a row without an order has to
            // remove it.
            unlink("/tmp/eunitseq");
        }
        HostList units;
        // A unit the order does not name is still listed, with number 0. The list itself stays in
        // host order whatever the numbers are.
        ASSERT_EQ(2, VEXAEBoxHostInfoEnum(units.ptr()));
        EXPECT_EQ(3, units.get()->hostNumber);
        EXPECT_EQ(c.host3, units.get()->unitNumber);
        EXPECT_EQ(6, units.get()->next->hostNumber);
        EXPECT_EQ(c.host6, units.get()->next->unitNumber);
    }
}

TEST_F(EBoxHostTest, DiskUnitNamesAndPositions)
{
    TwoUnits();
    Appliance::WriteFile("/tmp/eunitseq", "eunitseq=\"sdh,sdg\"\n");
    // The position counts from 0 within the unit's disks, so /dev/sdgc is 2. The name joins the
    // model and the unit number, and sdg is second in the order, which gives "QF3433-2".
    struct Case {
        const char *disk;
        int position;
        const char *name;
    } cases[] = {
        {"/dev/sdgc", 2, "QF3433-2"},
        {"/dev/sdga", 0, "QF3433-2"},
        {"/dev/sdhb", 1, "QF632-1"},
        // Only the exact path of a listed disk.
        {"/dev/sdg", -1, ""},
        {"sdgc", -1, ""},
        {"/dev/sdgc1", -1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.disk);
        char name[64] = "";
        EXPECT_EQ(c.position, VEXAEBoxDiskUnitNameGet(c.disk, name, sizeof(name)));
        EXPECT_STREQ(c.name, name);
    }
    // The name must fit whole.
    char small[6];
    // "QF3433-2" needs nine bytes with its terminator. With six the call fails, although the disk
    // itself is found.
    EXPECT_EQ(-1, VEXAEBoxDiskUnitNameGet("/dev/sdgc", small, sizeof(small)));
    // The name is optional: with a null buffer the caller gets just the position.
    EXPECT_EQ(1, VEXAEBoxDiskUnitNameGet("/dev/sdhb", nullptr, 0));
}

TEST_F(EBoxHostTest, SecondaryChipJoinsBySataHostThenByPort)
{
    AddChip({.host = "host3", .devices = "/dev/sdga,/dev/sdgb,/dev/sdgc", .portNo = "1", .sataHost = "2"});
    AddChip({.host = "host6", .devices = "/dev/sdha", .portNo = "4", .sataHost = "8"});
    // Same port as host6's primary, another SATA host: joins by port.
    AddChip({.host = "host7", .emid = "1", .devices = "/dev/sdhb", .portNo = "4", .sataHost = "9"});
    // Neither: its disks belong to no unit.
    AddChip({.host = "host8", .emid = "1", .devices = "/dev/sdia", .portNo = "5", .sataHost = "5"});
    // Same port as host3, but no SATA host: joins no unit.
    AddChip({.host = "host9", .emid = "2", .devices = "/dev/sdib", .portNo = "1", .sataHost = ""});
    // Same SATA host as host3 although its port is host6's.
    AddChip({.host = "host10", .emid = "1", .devices = "/dev/sdgd", .portNo = "4", .sataHost = "2"});

    HostList units;
    ASSERT_EQ(2, VEXAEBoxHostInfoEnum(units.ptr()));
    // host10 shares SATA host 2 with host3 and port 4 with host6. It ends up behind host3, so a
    // match by SATA host goes before one by port.
    EXPECT_EQ((std::vector<int>{3, 10}), ChipHosts(units.get()));
    EXPECT_EQ((std::vector<std::string>{"/dev/sdga", "/dev/sdgb", "/dev/sdgc", "/dev/sdgd"}), Devices(units.get()));
    // host7 has SATA host 9, which no primary has, so port 4 brings it to host6.
    EXPECT_EQ((std::vector<int>{6, 7}), ChipHosts(units.get()->next));
    EXPECT_EQ((std::vector<std::string>{"/dev/sdha", "/dev/sdhb"}), Devices(units.get()->next));
    char name[64];
    // Disks of chips that joined no unit cannot be found through any unit, so they have no
    // position.
    EXPECT_EQ(-1, VEXAEBoxDiskUnitNameGet("/dev/sdia", name, sizeof(name)));
    EXPECT_EQ(-1, VEXAEBoxDiskUnitNameGet("/dev/sdib", name, sizeof(name)));
}

// Each host but host3 fails for a reason of its own: an unknown device id, no model, no disk list,
// a folder name without a host number or without the "host" prefix, a secondary chip without
// operations, or no info file. None of them may stop the enumeration.
TEST_F(EBoxHostTest, HostsThatAreNoUsableChipAreLeftOut)
{
    AddChip({.host = "host3", .devices = "/dev/sdga"});
    AddChip({.host = "host4", .deviceId = "1234", .devices = "/dev/sdha"});
    AddChip({.host = "host5", .unique = "", .devices = "/dev/sdia"});
    AddChip({.host = "host6", .devices = ""});
    AddChip({.host = "hostx", .devices = "/dev/sdja"});
    AddChip({.host = "target7", .devices = "/dev/sdka"});
    // A secondary chip of a model without secondary chips has no
    // operations to read its identifiers with.
    AddChip({.host = "host8", .emid = "1", .unique = "QF632", .devices = "/dev/sdga"});
    Appliance::MakeDirs("/sys/class/scsi_host/host0");

    HostList units;
    ASSERT_EQ(1, VEXAEBoxHostInfoEnum(units.ptr()));
    EXPECT_EQ(3, units.get()->hostNumber);
    EXPECT_EQ((std::vector<int>{3}), ChipHosts(units.get()));
}

TEST_F(EBoxHostTest, NoUnitLeavesNothingToFree)
{
    // Secondary chips alone make no unit.
    AddChip({.host = "host4", .emid = "1", .devices = "/dev/sdgd"});
    // Starts from a pointer that is not null, so the check below proves that the call itself
    // clears the output. A caller may then free the list without looking at the result.
    EBOX_HOST_INFO *list = reinterpret_cast<EBOX_HOST_INFO *>(0x1);
    EXPECT_EQ(0, VEXAEBoxHostInfoEnum(&list));
    EXPECT_EQ(nullptr, list);

    // With the host folder gone the result is -1, which tells a failed enumeration from one that
    // found no unit and returned 0.
    ASSERT_EQ(0, rename("/sys/class/scsi_host", "/sys/class/scsi_host.gone"));
    EXPECT_EQ(-1, VEXAEBoxHostInfoEnum(&list));
    EXPECT_EQ(-1, VEXAEBoxHostInfoEnum(nullptr));
}

TEST_F(EBoxHostTest, PrimaryWithoutDisksNeedsNoOrder)
{
    // A list of separators only: the host has a list, the unit no disk.
    AddChip({.host = "host3", .devices = ",,"});
    {
        // The block ends this list before the second enumeration. Without an order file the unit
        // is accepted with no disks, since its number does not depend on them.
        HostList units;
        ASSERT_EQ(1, VEXAEBoxHostInfoEnum(units.ptr()));
        EXPECT_TRUE(Devices(units.get()).empty());
    }
    // The order names units by their first disk: such a unit has none.
    Appliance::WriteFile("/tmp/eunitseq", "eunitseq=sdg\n");
    HostList units;
    // The same chip now yields no unit: with an order present a first disk is required, and the
    // unit is dropped with a log entry.
    EXPECT_EQ(0, VEXAEBoxHostInfoEnum(units.ptr()));
    EXPECT_TRUE(app.Logged("failed to merge host 3"));
}

TEST_F(EBoxHostTest, DeepSleepIsOnlyYes)
{
    struct Case {
        // The match is exact, so "YES" counts as off. For the empty value AddChip leaves the key
        // out, which covers a chip that does not report it.
        const char *value;
        int deepSleep;
    } cases[] = {{"yes", 1}, {"no", 0}, {"", 0}, {"YES", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        AddChip({.host = "host3", .devices = "/dev/sdga", .deepSleep = c.value});
        EBOX_HOST_INFO host{};
        ASSERT_EQ(1, VEXAEBoxHostInfoInit("host3", &host));
        EXPECT_EQ(c.deepSleep, host.blDeepSleep);
        EXPECT_EQ(1, VEXAEBoxIsPrimary(&host));
        // The record is on the stack, so only the device list that the call filled in is freed
        // here.
        VLIBCSzListFree(host.pDeviceList);
    }
}

TEST_F(EBoxHostTest, ChipAppendedToAUnitBringsItsDisks)
{
    AddChip({.host = "host3", .devices = "/dev/sdga"});
    AddChip({.host = "host4", .emid = "1", .devices = "/dev/sdgb,/dev/sdgc"});
    HostList units;
    ASSERT_EQ(1, VEXAEBoxHostInfoEnum(units.ptr()));
    ASSERT_EQ((std::vector<int>{3, 4}), ChipHosts(units.get()));

    // The record is linked into the unit's chain and has to outlive this pointer, so it comes from
    // the heap. Zeroing it leaves next null.
    auto *chip = static_cast<EBOX_HANDLE *>(calloc(1, sizeof(EBOX_HANDLE)));
    ASSERT_EQ(1, VEXAEBoxHandleGet(HostPath("host4").c_str(), chip, 4));
    ASSERT_EQ(1, VEXAEBoxUnitChipAppend(units.get(), chip));
    // The same host may appear twice, as appending does not look for duplicates. Its two disks are
    // added again, so the unit goes from three to five.
    EXPECT_EQ((std::vector<int>{3, 4, 4}), ChipHosts(units.get()));
    EXPECT_EQ(5u, Devices(units.get()).size());

    // A chip whose list cannot be read joins nothing.
    EBOX_HANDLE bare{};
    EXPECT_EQ(0, VEXAEBoxUnitChipAppend(units.get(), &bare));
    // A refused chip leaves the unit's disk list as it was.
    EXPECT_EQ(5u, Devices(units.get()).size());
}

} // namespace
