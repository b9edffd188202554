// External disk ports: port types from the platform's masks and the disks
// that expansion units list.
#include <string>
#include <vector>

#include "port_fixture.h"
#include "vexa/external.h"
#include "vlibc/error_state.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"

namespace {

using storage_test::PortTest;
using vexasim::Appliance;

using ExternalPortTest = PortTest;

// Bit n of a port mask stands for the n-th disk letter, bit 0 being sda. The /dev/ prefix is
// optional and a partition number is ignored, so "/dev/sdb3" and "sdb3" both get the port of sdb.
// A letter in no mask is OTHER, while a name of no known kind, such as md0, is UNKNOWN. The masks
// are kept after the first good read, so each test writes its configuration before it asks.
TEST_F(ExternalPortTest, PortOfEachDiskName)
{
    WriteDefaults();
    struct Case {
        const char *path;
        int type;
    } cases[] = {
        {"sda", DISK_PORT_INTERNAL},
        {"/dev/sdb", DISK_PORT_INTERNAL},
        {"/dev/sdb3", DISK_PORT_INTERNAL},
        {"sdb3", DISK_PORT_INTERNAL},
        {"sdd", DISK_PORT_INTERNAL},
        {"/dev/sde", DISK_PORT_USB},
        {"sdf1", DISK_PORT_USB},
        {"/dev/sdg", DISK_PORT_ESATA},
        {"sdh2", DISK_PORT_ESATA},
        {"/dev/sdi", DISK_PORT_CACHE},
        {"/dev/sdj", DISK_PORT_OTHER},
        {"sdz", DISK_PORT_OTHER},
        {"vexaboot1", DISK_PORT_BOOT},
        {"/dev/vexaboot", DISK_PORT_BOOT},
        {"isda", DISK_PORT_ISD},
        {"/dev/isdb1", DISK_PORT_ISD},
        {"/dev/md0", DISK_PORT_UNKNOWN},
        {"hda", DISK_PORT_UNKNOWN},
        // Bytes other than the letters a to z name no port.
        {"sdA", DISK_PORT_OTHER},
        {"sd{", DISK_PORT_OTHER},
        {"sd\x80", DISK_PORT_OTHER},
        {"sd", DISK_PORT_OTHER},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.type, VEXAExternalDiskPortCheck(c.path));
    }
    EXPECT_EQ(DISK_PORT_UNKNOWN, VEXAExternalDiskPortCheck(nullptr));
    EXPECT_TRUE(app.Logged("device path should not be NULL"));
    EXPECT_EQ(DISK_PORT_USB, VEXAExternalDiskPortTypeGet("sde"));
    EXPECT_EQ(DISK_PORT_UNKNOWN, VEXAExternalDiskPortTypeGet("md2"));
}

// The USB mask has only bits 32 to 39 set, above any letter. If they wrapped round to bit 0, sda
// would turn into a USB disk. The internal mask 0x2000000 is bit 25, the letter z.
TEST_F(ExternalPortTest, OnlyTheLowLettersOfWideMasksCount)
{
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "usbportcfg=\"0xff00000000\"\ninternalportcfg=\"0x2000000\"\n");
    EXPECT_EQ(DISK_PORT_INTERNAL, VEXAExternalDiskPortCheck("sdz"));
    EXPECT_EQ(DISK_PORT_OTHER, VEXAExternalDiskPortCheck("sda"));
}

TEST_F(ExternalPortTest, MasksAreReadOnceAndNeedTheUsbKey)
{
    // The mask 0xf covers sda, but without usbportcfg the whole read counts as failed and the
    // answer is UNKNOWN.
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "internalportcfg=\"0xf\"\n");
    EXPECT_EQ(DISK_PORT_UNKNOWN, VEXAExternalDiskPortCheck("sda"));
    EXPECT_TRUE(app.Logged("Get usbportcfg key from /etc.defaults/vexainfo.conf Error"));

    // Without the USB key nothing was kept: the next query reads again.
    WriteDefaults();
    EXPECT_EQ(DISK_PORT_INTERNAL, VEXAExternalDiskPortCheck("sda"));

    // Once read, the masks stay for the life of the process.
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "usbportcfg=\"0x1\"\n");
    // Read afresh, the mask 0x1 would make sda a USB disk; INTERNAL shows that the file is not
    // consulted again.
    EXPECT_EQ(DISK_PORT_INTERNAL, VEXAExternalDiskPortCheck("sda"));
}

// An eSATA letter becomes EUNIT as soon as a unit lists the disk. Unlike the masks, the units'
// lists are not kept: the same disk changes its type between two queries.
TEST_F(ExternalPortTest, ESataDiskThatAnExpansionUnitLists)
{
    WriteDefaults();
    EXPECT_EQ(DISK_PORT_ESATA, VEXAExternalDiskPortCheck("/dev/sdg"));
    WriteUnit("host4", "/dev/sdg");
    EXPECT_EQ(DISK_PORT_EUNIT, VEXAExternalDiskPortCheck("/dev/sdg"));
    EXPECT_EQ(DISK_PORT_EUNIT, VEXAExternalDiskPortCheck("/dev/sdg1"));
    EXPECT_EQ(DISK_PORT_ESATA, VEXAExternalDiskPortCheck("/dev/sdh"));
    // Internal letters are never asked of the units.
    WriteUnit("host5", "/dev/sda");
    EXPECT_EQ(DISK_PORT_INTERNAL, VEXAExternalDiskPortCheck("/dev/sda"));
}

TEST_F(ExternalPortTest, ExpansionUnitListsAreMatchedByWholeNames)
{
    // sdi on an eSATA port, beside the two-letter disks of a unit.
    Appliance::WriteFile("/etc.defaults/vexainfo.conf", "usbportcfg=\"0x30\"\nesataportcfg=\"0x100\"\n");
    // The enumeration below goes through /sys/block, so the disks need an entry there as well as a
    // place in a unit's list.
    for (const char *name : {"sdi", "sdia", "sdib"}) {
        Appliance::MakeDirs(std::string("/sys/block/") + name);
    }
    struct Case {
        const char *list;
        int sdi;
        std::vector<std::string> unitDisks;
    } cases[] = {
        // "sdi" is only the beginning of the unit's names.
        {.list = "/dev/sdia,/dev/sdib", .sdi = DISK_PORT_ESATA, .unitDisks = {"sdia", "sdib"}},
        {.list = "/dev/sdi,/dev/sdia", .sdi = DISK_PORT_EUNIT, .unitDisks = {"sdi", "sdia"}},
        {.list = "/dev/sdib,/dev/sdi", .sdi = DISK_PORT_EUNIT, .unitDisks = {"sdi", "sdib"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        WriteUnit("host4", c.list);
        EXPECT_EQ(c.sdi, VEXAExternalDiskPortCheck("/dev/sdi"));
        // The partition number goes before the lists are searched, so sdi2 gets the answer of sdi.
        EXPECT_EQ(c.sdi, VEXAExternalDiskPortCheck("sdi2"));
        // A new list for each case, or the names of the earlier cases would still be in it.
        vlibc::OwnedList list(VLIBCSzListAlloc(512));
        ASSERT_EQ(0, VEXAExternalDiskPortEnum(DISK_PORT_EUNIT, list.ptr()));
        std::vector<std::string> names;
        for (int i = 0; i < list.get()->count; ++i) {
            names.emplace_back(VLIBCSzListGet(list.get(), i));
        }
        // The names come sorted and not in the unit's order: "/dev/sdib,/dev/sdi" gives sdi first.
        EXPECT_EQ(c.unitDisks, names);
    }
}

// Hosts are taken in text order, so host10 comes before host2 and sdia before sdha. A list is read
// up to its first malformed entry: "bad" costs host2 its sdhc, and the semicolon ends host10's
// list after sdia. A host without the file and a directory not named as a host add nothing. Each
// name is followed by a space, the last one too.
TEST_F(ExternalPortTest, ExpansionUnitDiskNames)
{
    WriteUnit("host1", "/dev/sdga,/dev/sdgb");
    WriteUnit("host2", "/dev/sdha,bad,/dev/sdhc");
    WriteUnit("host10", "/dev/sdia;/dev/sdib");
    Appliance::MakeDirs("/sys/class/scsi_host/host0");
    Appliance::MakeDirs("/sys/class/scsi_host/other");
    Appliance::WriteFile("/sys/class/scsi_host/other/vexa_pm_info", "vexa_device_list=\"/dev/sdza\"\n");

    char names[1024];
    ASSERT_EQ(0, VEXAExternalDiskPortEnumEunit(0, names, sizeof(names)));
    EXPECT_STREQ("sdga sdgb sdia sdha ", names);

    // With the open test only the disks whose node opens are named.
    Appliance::WriteFile("/dev/sdgb", "");
    ASSERT_EQ(0, VEXAExternalDiskPortEnumEunit(1, names, sizeof(names)));
    EXPECT_STREQ("sdgb ", names);

    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    // "sdga sdgb " takes 10 characters, which leaves no room for the terminating null.
    char small[10];
    EXPECT_EQ(-1, VEXAExternalDiskPortEnumEunit(0, small, sizeof(small)));
    EXPECT_EQ(VEXA_ERR_EXTERNAL_PORT_LIST_FULL, VLIBCErrorCodeGet());
}

TEST_F(ExternalPortTest, NoExpansionUnit)
{
    // Old content shows that the buffer is emptied even when the call fails, so a caller never
    // reads names from before.
    char names[64] = "stale";
    EXPECT_EQ(-1, VEXAExternalDiskPortEnumEunit(0, names, sizeof(names)));
    EXPECT_STREQ("", names);
    Appliance::MakeDirs("/sys/class/scsi_host/host0");
    EXPECT_EQ(-1, VEXAExternalDiskPortEnumEunit(0, names, sizeof(names)));
    VLIBCErrorCodeSet(VLIBC_ERR_NONE);
    EXPECT_EQ(-1, VEXAExternalDiskPortEnumEunit(0, nullptr, 64));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

// Asks for each port type over one set of block devices. Unlisted kinds such as md0 and loop0 turn
// up under no type, and the entries are made out of order to show that the names come sorted.
TEST_F(ExternalPortTest, DisksOfOnePortType)
{
    WriteDefaults();
    for (const char *name : {"sdg", "sdb", "sde", "sda", "vexaboot", "isda", "md0", "loop0", "sdj"}) {
        Appliance::MakeDirs(std::string("/sys/block/") + name);
    }
    struct Case {
        int type;
        std::vector<std::string> names;
    } cases[] = {
        {DISK_PORT_INTERNAL, {"sda", "sdb"}},
        {DISK_PORT_USB, {"sde"}},
        {DISK_PORT_ESATA, {"sdg"}},
        {DISK_PORT_EUNIT, {}},
        {DISK_PORT_BOOT, {"vexaboot"}},
        {DISK_PORT_ISD, {"isda"}},
        {DISK_PORT_CACHE, {}},
        {DISK_PORT_OTHER, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        VLIBC_SZ_LIST *list = VLIBCSzListAlloc(0);
        // OTHER is a type that a disk can have, as sdj does here, but not one that can be
        // enumerated, so it fails with an empty list.
        EXPECT_EQ(c.type == DISK_PORT_OTHER ? -1 : 0, VEXAExternalDiskPortEnum(c.type, &list));
        std::vector<std::string> names;
        for (int i = 0; i < list->count; ++i) {
            names.emplace_back(VLIBCSzListGet(list, i));
        }
        EXPECT_EQ(c.names, names);
        VLIBCSzListFree(list);
    }
    EXPECT_TRUE(app.Logged("disk port type doesn't exist"));

    VLIBC_SZ_LIST *list = VLIBCSzListAlloc(0);
    EXPECT_EQ(-1, VEXAExternalDiskPortEnum(DISK_PORT_UNKNOWN, &list));
    EXPECT_EQ(-1, VEXAExternalDiskPortEnum(DISK_PORT_USB, nullptr));
    EXPECT_TRUE(app.Logged("device name list can not be NULL"));
    VLIBCSzListFree(list);
}

// Finding no disk is a success with an empty list here, whereas VEXAExternalDiskPortEnumEunit
// answers -1 when it finds none.
TEST_F(ExternalPortTest, NoDiskOfTheType)
{
    WriteDefaults();
    Appliance::MakeDirs("/sys/block/sda");
    VLIBC_SZ_LIST *list = VLIBCSzListAlloc(0);
    EXPECT_EQ(0, VEXAExternalDiskPortEnum(DISK_PORT_USB, &list));
    EXPECT_EQ(0, list->count);
    EXPECT_EQ(0, VEXAExternalDiskPortEnum(DISK_PORT_BOOT, &list));
    EXPECT_EQ(0, list->count);
    VLIBCSzListFree(list);
}

} // namespace
