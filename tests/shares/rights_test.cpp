// The share rights map beside smb.conf: which shares it keeps, GUID
// sections of shares on external devices, and what survives a change.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "appliance_test.h"
#include "bios_fixtures.h"
#include "platform/bios.h"
#include "tests/shares/share_records.h"
#include "vexa/rights.h"
#include "vexa/share.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace {

using sharetest::OwnedShare;
using vexasim::Appliance;

// Checks how VEXAShareMapSet carries a share's section of smb.conf over to the share right map.
// The tests write smb.conf, build a share record where one is needed, make the call and read the
// map back, mostly through Value. Whether a share gets into the map depends on its name, its path,
// the number of internal disks and support for expansion units. A share with a GUID is spread over
// two sections, one under the GUID with the settings and one under its name that points there.
// Later calls without a GUID rely on that pointer, so the order of calls within a test matters.
const char kSmbConf[] = "/usr/vexa/etc/smb.conf";
const char kMap[] = "/usr/vexa/etc/share_right.map";

// Any failure to read reads as "<absent>", so a missing file, section or key look the same to the
// caller.
std::string Value(const char *section, const char *key)
{
    char value[1024];
    return VLIBCFileGetSectionValue(kMap, section, key, value, sizeof(value)) == 0 ? value : "<absent>";
}

class RightsTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::MakeDirs("/usr/vexa/etc");
        Appliance::MakeDirs("/etc.defaults");
        // Four internal disks make an ordinary path count as internal. With 0 the map would keep
        // any share, and the test of the internal share would fail.
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", "maxdisks=\"4\"\n");
        VLIBCErrorCodeSet(0);
    }
    // Fields not given here take the defaults of Rec. The caller owns the record that comes back.
    static OwnedShare Share(const char *name, const char *path, int status = 0)
    {
        return sharetest::Alloc({.name = name, .path = path, .status = status});
    }
};

// Leaving a share out is a success, not an error, and the map file is not even created for it.
TEST_F(RightsTest, AnInternalShareIsLeftOut)
{
    Appliance::WriteFile(kSmbConf, "[music]\n\tpath=/volume1/music\n\twriteable=yes\n");
    OwnedShare share = Share("music", "/volume1/music");
    EXPECT_EQ(0, VEXAShareMapSet("music", share.get(), nullptr));
    EXPECT_FALSE(Appliance::Exists(kMap));
}

TEST_F(RightsTest, AUsbShareWithAGuidGetsItsGuidSection)
{
    Appliance::WriteFile(kSmbConf, "[usbshare1]\n\tpath=/volumeUSB1/usbshare1\n\tread list=nobody,bob,nobody\n");
    OwnedShare share = Share("usbshare1", "/volumeUSB1/usbshare1");
    // The GUID is given on this first call, which makes both sections.
    ASSERT_EQ(0, VEXAShareMapSet("usbshare1", share.get(), "5A3C-11F0")) << std::hex << VLIBCErrorCodeGet();
    // Made for the first section, readable by all.
    struct stat st {};
    ASSERT_EQ(0, stat(kMap, &st));
    // Masking with 07777 drops the file type and leaves the permission bits to compare.
    EXPECT_EQ(0644u, st.st_mode & 07777);
    EXPECT_EQ("/volumeUSB1/usbshare1", Value("5A3C-11F0", "path"));
    EXPECT_EQ("nobody,bob,nobody", Value("5A3C-11F0", "read list"));
    EXPECT_EQ("usbshare1", Value("5A3C-11F0", "display name"));
    // The section under the share's name holds the GUID as its link to the settings. The path is
    // looked for there next and must be absent, as it belongs to the GUID section.
    EXPECT_EQ("5A3C-11F0", Value("usbshare1", "guid"));
    EXPECT_EQ("<absent>", Value("usbshare1", "path"));
    const std::string text = Appliance::ReadFile(kMap);
    // The raw text is checked as well as the parsed values, since the reader could accept other
    // layouts: the section name stands alone on its line, and a key follows a tab with no blanks
    // round the equals sign.
    EXPECT_NE(std::string::npos, text.find("[5A3C-11F0]\n")) << text;
    EXPECT_NE(std::string::npos, text.find("\tguid=5A3C-11F0\n")) << text;

    // The device returns with other rights: the GUID the map holds is used.
    Appliance::WriteFile(kSmbConf, "[usbshare1]\n\tpath=/volumeUSB1/usbshare1\n\tread list=nobody,carol,nobody\n");
    // No GUID is passed, so the call has to find it through the guid key under "usbshare1" and
    // bring that section up to date.
    ASSERT_EQ(0, VEXAShareMapSet("usbshare1", share.get(), nullptr));
    EXPECT_EQ("nobody,carol,nobody", Value("5A3C-11F0", "read list"));
    EXPECT_EQ("5A3C-11F0", Value("usbshare1", "guid"));
    // First and last position agree when the section occurs once, which shows the update added no
    // second one. They would also agree if it were missing, but the guid read just above rules
    // that out.
    EXPECT_EQ(1u, [&] {
        const std::string t = Appliance::ReadFile(kMap);
        return static_cast<unsigned>(t.find("[usbshare1]") == t.rfind("[usbshare1]"));
    }());
}

// One sign of an external share is enough: an eSATA path, no path, a name such as usbshare3 even
// on an internal path, or an appliance without internal disks. The last row has none of these and
// is left out.
TEST_F(RightsTest, SharesTheMapKeepsByNameOrPath)
{
    struct Case {
        const char *name;
        const char *share;
        const char *section;
        const char *maxdisks;
        bool kept;
    } cases[] = {
        {.name = "eSATA path", .share = "data", .section = "\tpath=/volumeSATA1/data\n", .maxdisks = "4", .kept = true},
        {.name = "no path", .share = "data", .section = "\tcomment=x\n", .maxdisks = "4", .kept = true},
        {.name = "usbshare name",
         .share = "usbshare3",
         .section = "\tpath=/volume1/usbshare3\n",
         .maxdisks = "4",
         .kept = true},
        {.name = "no internal disks",
         .share = "data",
         .section = "\tpath=/volume1/data\n",
         .maxdisks = "0",
         .kept = true},
        {.name = "internal", .share = "data", .section = "\tpath=/volume1/data\n", .maxdisks = "4", .kept = false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The presence of the map is the result being checked, so a map from the row before must
        // not remain.
        unlink(kMap);
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", std::string("maxdisks=\"") + c.maxdisks + "\"\n");
        Appliance::WriteFile(kSmbConf, std::string("[") + c.share + "]\n" + c.section);
        // No share record is passed. The decision rests on the name, the section in smb.conf and
        // the disk count.
        ASSERT_EQ(0, VEXAShareMapSet(c.share, nullptr, nullptr));
        EXPECT_EQ(c.kept, Appliance::Exists(kMap));
        if (c.kept) {
            EXPECT_EQ(c.share, Value(c.share, "display name"));
        }
    }
    // A start value that is none of the expected results, so the type seen below must have been
    // written by the call.
    int type = -5;
    // The last row left four internal disks in place, so it is the name alone that makes this
    // share possibly external.
    EXPECT_EQ(1, ShareNameMayBeExternal("satashare1", &type));
    EXPECT_EQ(VEXA_SHARE_NAME_SATA, type);
    EXPECT_EQ(0, ShareNameMayBeExternal(nullptr, &type));
}

TEST_F(RightsTest, OnAPlatformWithExpansionUnitsEveryShareIsKept)
{
    // A share of an internal name and path may still be on a unit's disks.
    vexasim::InstallBiosDriver();
    // The scripted answer is one integer, 1, which reports support for expansion units.
    vexasim::ScriptBiosRequest(VPLAT_BIOS_EBOX_SUPPORT, {{.bytes = vexasim::Int32Bytes(1)}});
    Appliance::WriteFile(kSmbConf, "[data]\n\tpath=/volume1/data\n");
    ASSERT_EQ(0, VEXAShareMapSet("data", nullptr, nullptr));
    EXPECT_EQ("data", Value("data", "display name"));
    // The name looks ordinary, yet the answer is 1 because of the expansion units. The type
    // pointer may be null.
    EXPECT_EQ(1, ShareNameMayBeExternal("data", nullptr));
}

// The key "indexed" is set from the record's status but not cleared by it. It also has to follow
// the share to its new name.
TEST_F(RightsTest, IndexedStaysAndARenameMovesTheSection)
{
    Appliance::WriteFile(kSmbConf, "[usbshare1]\n\tpath=/volume1/x\n");
    // The name makes the map keep this share although its path is internal.
    OwnedShare on = Share("usbshare1", "/volume1/x", VEXA_SHARE_STATUS_MEDIAINDEX);
    ASSERT_EQ(0, VEXAShareMapSet("usbshare1", on.get(), nullptr));
    // Repeating the same call must leave the value as it is.
    ASSERT_EQ(0, VEXAShareMapSet("usbshare1", on.get(), nullptr));
    EXPECT_EQ("yes", Value("usbshare1", "indexed"));
    OwnedShare off = Share("usbshare1", "/volume1/x");
    // This record lacks the media index bit, and "yes" must still stand afterwards.
    ASSERT_EQ(0, VEXAShareMapSet("usbshare1", off.get(), nullptr));
    EXPECT_EQ("yes", Value("usbshare1", "indexed"));

    Appliance::WriteFile(kSmbConf, "[usbshare2]\n\tpath=/volume1/y\n");
    OwnedShare renamed = Share("usbshare2", "/volume1/y");
    // The first argument is the old name and the record carries the new one. The settings come
    // from the new section of smb.conf, whereas "indexed" can only come from the old section of
    // the map, because the new record's status is 0.
    ASSERT_EQ(0, VEXAShareMapSet("usbshare1", renamed.get(), nullptr));
    EXPECT_EQ("/volume1/y", Value("usbshare2", "path"));
    EXPECT_EQ("usbshare2", Value("usbshare2", "display name"));
    EXPECT_EQ("yes", Value("usbshare2", "indexed"));
    EXPECT_EQ("<absent>", Value("usbshare1", "path"));
}

// Each refused call must leave the map byte for byte as it was. A line break or carriage return in
// a name or GUID would break the line it is written on.
TEST_F(RightsTest, WhatCannotBeWrittenIsRefusedAndTheMapKept)
{
    Appliance::WriteFile(kMap, "[usbshare1]\n\tpath=/volumeUSB1/usbshare1\n");
    const std::string before = Appliance::ReadFile(kMap);
    struct Case {
        const char *name;
        const char *smbConf;
        const char *guid;
        int code;
        // Rows that don't name a share use the one already in the map, so a partial update would
        // show up in the comparison.
        const char *share = "usbshare1";
    } cases[] = {
        {.name = "no section in smb.conf",
         .smbConf = "[other]\n\tpath=/x\n",
         .guid = nullptr,
         .code = VLIBC_ERR_NOT_FOUND},
        {.name = "line break in the GUID",
         .smbConf = "[usbshare1]\n\tpath=/volumeUSB1/usbshare1\n",
         .guid = "G1\n[global]",
         .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "carriage return in the GUID",
         .smbConf = "[usbshare1]\n\tpath=/volumeUSB1/usbshare1\n",
         .guid = "G\r1",
         .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "carriage return in the share's name",
         .smbConf = "[usb\rshare1]\n\tpath=/volumeUSB1/usbshare1\n",
         .guid = nullptr,
         .code = VLIBC_ERR_BAD_ARGUMENT,
         .share = "usb\rshare1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Appliance::WriteFile(kSmbConf, c.smbConf);
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VEXAShareMapSet(c.share, nullptr, c.guid));
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
        EXPECT_EQ(before, Appliance::ReadFile(kMap));
    }
    EXPECT_EQ(-1, VEXAShareMapSet(nullptr, nullptr, nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

// A CR inside a value of the share's section of smb.conf is part of what
// Samba reads on that line: the map takes it as smb.conf has it, when the
// share's sections are made and when they are brought up to date.
TEST_F(RightsTest, ACarriageReturnInsideAValueOfSmbConfReachesTheMapAsItStands)
{
    // The line holds two carriage returns. The one between x and y belongs to the value, and the
    // one before the line feed is part of the line's end and doesn't reach the map.
    Appliance::WriteFile(kSmbConf, "[usbshare1]\n\tpath=/volumeUSB1/usbshare1\n\tcomment=x\ry\r\n");
    OwnedShare share = Share("usbshare1", "/volumeUSB1/usbshare1");
    // The first pass creates the sections with G1, the second updates them through the stored
    // GUID. The cast gives both list entries one type, without which the loop's list would not
    // compile.
    for (const char *guid : {"G1", static_cast<const char *>(nullptr)}) {
        SCOPED_TRACE(guid ? guid : "the GUID the map holds");
        ASSERT_EQ(0, VEXAShareMapSet("usbshare1", share.get(), guid)) << std::hex << VLIBCErrorCodeGet();
        EXPECT_EQ("x\ry", Value("G1", "comment"));
        EXPECT_EQ("/volumeUSB1/usbshare1", Value("G1", "path"));
        EXPECT_EQ("G1", Value("usbshare1", "guid"));
        // Looks at the raw line, which shows the inner carriage return kept and none added before
        // the line feed.
        EXPECT_NE(std::string::npos, Appliance::ReadFile(kMap).find("\tcomment=x\ry\n"));
    }
}

// A double quote, alone or in pairs, breaks no line: the map takes it and
// gives it back as smb.conf had it.
TEST_F(RightsTest, QuotesReachTheMapAsWritten)
{
    // The outer pair of quotes encloses the value and is dropped on reading; the one after 12 is
    // part of it. The value read back is 12" records.
    Appliance::WriteFile(kSmbConf, "[usbshare1]\n\tpath=/volumeUSB1/usbshare1\n\tcomment=\"12\" records\"\n");
    OwnedShare share = Share("usbshare1", "/volumeUSB1/usbshare1");
    // The GUID has a quote too, which must work both as a section name and as the value of the
    // guid key.
    ASSERT_EQ(0, VEXAShareMapSet("usbshare1", share.get(), "G\"1")) << std::hex << VLIBCErrorCodeGet();
    EXPECT_EQ("12\" records", Value("G\"1", "comment"));
    EXPECT_EQ("G\"1", Value("usbshare1", "guid"));
}

} // namespace
