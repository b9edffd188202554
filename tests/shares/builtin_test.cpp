// The built-in services' data folders: the table completed from the
// model's defaults, the share database and the links under /var/services.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "appliance_test.h"
#include "tests/shares/share_records.h"
#include "vexa/builtin.h"
#include "vexa/share.h"
#include "vlibc/error_state.h"
#include "vlibc/lock.h"

namespace {

using sharetest::Desc;
using sharetest::Rec;
using vexasim::Appliance;

// Checks how VLIBServiceSettingGet completes a service's record from three sources. The model's
// defaults file decides whether the service is supported, a share of the same name can change the
// spelling of the link target, and the symbolic link under /var/services gives the link value, its
// volume and whether that volume is external. SetUp prepares folders and a plain defaults file,
// then each test adds the shares or links it needs before asking. The result mirrors the link: 1
// when usable, 0 when missing or dangling, -1 on an error with its code set.
class BuiltinTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::MakeDirs("/var/services");
        Appliance::MakeDirs("/usr/vexa/etc");
        Appliance::MakeDirs("/etc.defaults");
        // Tests that write no defaults of their own run with four disks and no support keys.
        Defaults("maxdisks=\"4\"\n");
        VLIBCErrorCodeSet(0);
    }
    // Also runs after a failed ASSERT, so a file lock left held by one test does not reach the
    // next.
    void TearDown() override { VLIBCFileUnlockAll(); }
    // The text is the whole file, which is why the cases below repeat maxdisks next to the keys
    // they test.
    static void Defaults(const std::string &text) { Appliance::WriteFile("/etc.defaults/vexainfo.conf", text); }
};

TEST_F(BuiltinTest, TheTableCompletedFromTheModel)
{
    // Each case pairs a defaults file with the record expected from it. For a service with several
    // keys one positive key is enough: supportphoto is "no", but supportmediaservice makes photo
    // supported. The value may be in capitals ("YES") or without quotes (supportmysql=yes). Spool
    // is supported without any key, and pgsql is supported with maxdisks at 0.
    struct Case {
        const char *name;
        int id;
        const char *defaults;
        int supported;
        const char *target;
        int valueB;
    } cases[] = {
        {.name = "photo by the media service",
         .id = VEXA_SERVICE_SETTING_PHOTO,
         .defaults = "maxdisks=\"4\"\nsupportphoto=\"no\"\nsupportmediaservice=\"YES\"\n",
         .supported = 1,
         .target = "photo",
         .valueB = 1},
        {.name = "photo without support",
         .id = VEXA_SERVICE_SETTING_PHOTO,
         .defaults = "maxdisks=\"4\"\nsupportphoto=\"no\"\n",
         .supported = 0,
         .target = "photo",
         .valueB = 1},
        {.name = "music by its third key",
         .id = VEXA_SERVICE_SETTING_MUSIC,
         .defaults = "maxdisks=\"4\"\nsupportitunes=\"yes\"\n",
         .supported = 1,
         .target = "music",
         .valueB = 1},
        {.name = "download",
         .id = VEXA_SERVICE_SETTING_DOWNLOAD,
         .defaults = "maxdisks=\"4\"\n",
         .supported = 0,
         .target = "@download",
         .valueB = 13},
        {.name = "mysql",
         .id = VEXA_SERVICE_SETTING_MYSQL,
         .defaults = "maxdisks=\"4\"\nsupportmysql=yes\n",
         .supported = 1,
         .target = "@database/mysql",
         .valueB = 1},
        {.name = "spool always",
         .id = VEXA_SERVICE_SETTING_SPOOL,
         .defaults = "maxdisks=\"4\"\n",
         .supported = 1,
         .target = "@spool",
         .valueB = 1},
        {.name = "pgsql without internal disks",
         .id = VEXA_SERVICE_SETTING_PGSQL,
         .defaults = "maxdisks=\"0\"\n",
         .supported = 1,
         .target = "@database/pgsql",
         .valueB = 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Defaults(c.defaults);
        // Declared inside the loop so that no round can pass on fields filled by the one before.
        VEXA_SERVICE_SETTING s;
        // This test makes no links, so the call returns 0 with an empty link value; a missing link
        // does not count as a failure.
        ASSERT_EQ(0, VLIBServiceSettingGet(c.id, &s));
        EXPECT_EQ(c.id, s.id);
        EXPECT_EQ(c.supported, s.supported);
        EXPECT_STREQ(c.target, s.szLinkTarget);
        EXPECT_EQ(c.valueB, s.valueB);
        EXPECT_EQ(0, s.linkUsable);
        EXPECT_STREQ("", s.szLinkValue);
    }
    VEXA_SERVICE_SETTING s;
    ASSERT_EQ(0, VLIBServiceSettingGet(VEXA_SERVICE_SETTING_SPOOL, &s));
    // The link is called "printer" although the service is called "spool", so the path cannot be
    // built from szName.
    EXPECT_STREQ("/var/services/printer", s.szLinkPath);
    EXPECT_STREQ("spool", s.szName);
}

TEST_F(BuiltinTest, AShareOfTheServicesNameGivesItsSpelling)
{
    VEXA_SHARE_DB *db = VEXAShareDBOpen();
    ASSERT_NE(nullptr, db);
    // The share differs from the service's name in its capital letter, so the lookup has to ignore
    // case and then return the share's spelling.
    Rec r{.name = "Web", .path = "/volume1/Web"};
    const VEXA_SHARE d = Desc(r);
    ASSERT_EQ(0, VEXAShareDBSet(db, nullptr, &d));
    // Closed before the setting is read, so the lookup does not depend on this handle being open.
    VEXAShareDBClose(db);
    VEXA_SERVICE_SETTING s;
    ASSERT_EQ(0, VLIBServiceSettingGet(VEXA_SERVICE_SETTING_WEB, &s));
    EXPECT_STREQ("Web", s.szLinkTarget);
    // Video has no share in the database and keeps the built-in lower-case name.
    ASSERT_EQ(0, VLIBServiceSettingGet(VEXA_SERVICE_SETTING_VIDEO, &s));
    EXPECT_STREQ("video", s.szLinkTarget);
}

TEST_F(BuiltinTest, WhereTheLinkPoints)
{
    // These three folders are the link targets that exist; the targets of music and homes are not
    // made.
    Appliance::MakeDirs("/volume1/web");
    Appliance::MakeDirs("/volumeUSB1/usbshare/photo");
    Appliance::MakeDirs("/volumeSATA2/satashare/video");
    ASSERT_EQ(0, symlink("/volume1/web", "/var/services/web"));
    ASSERT_EQ(0, symlink("/volumeUSB1/usbshare/photo", "/var/services/photo"));
    ASSERT_EQ(0, symlink("/volumeSATA2/satashare/video", "/var/services/video"));
    // symlink() does not check its target, so a dangling link can be made directly.
    ASSERT_EQ(0, symlink("/volume1/gone", "/var/services/music"));
    ASSERT_EQ(0, symlink("relative/place", "/var/services/homes"));
    // The volume is cut from the link's text: one component for an internal path, "/volume1", but
    // two for an external one, "/volumeUSB1/usbshare". It is filled even when the target is
    // missing, and stays empty when the text does not start with a volume.
    struct Case {
        const char *name;
        int id;
        int result;
        const char *value;
        const char *volume;
        int external;
    } cases[] = {
        {.name = "internal folder",
         .id = VEXA_SERVICE_SETTING_WEB,
         .result = 1,
         .value = "/volume1/web",
         .volume = "/volume1",
         .external = 0},
        {.name = "USB folder",
         .id = VEXA_SERVICE_SETTING_PHOTO,
         .result = 1,
         .value = "/volumeUSB1/usbshare/photo",
         .volume = "/volumeUSB1/usbshare",
         .external = 1},
        {.name = "eSATA folder",
         .id = VEXA_SERVICE_SETTING_VIDEO,
         .result = 1,
         .value = "/volumeSATA2/satashare/video",
         .volume = "/volumeSATA2/satashare",
         .external = 1},
        {.name = "missing target",
         .id = VEXA_SERVICE_SETTING_MUSIC,
         .result = 0,
         .value = "/volume1/gone",
         .volume = "/volume1",
         .external = 0},
        {.name = "no volume",
         .id = VEXA_SERVICE_SETTING_HOMES,
         .result = 0,
         .value = "relative/place",
         .volume = "",
         .external = 0},
        {.name = "no link", .id = VEXA_SERVICE_SETTING_MYSQL, .result = 0, .value = "", .volume = "", .external = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VEXA_SERVICE_SETTING s;
        ASSERT_EQ(c.result, VLIBServiceSettingGet(c.id, &s));
        // The return value and linkUsable must agree, so one expected number serves both checks.
        EXPECT_EQ(c.result, s.linkUsable);
        EXPECT_STREQ(c.value, s.szLinkValue);
        EXPECT_STREQ(c.volume, s.szVolumePath);
        EXPECT_EQ(c.external, s.onExternalVolume);
    }
}

TEST_F(BuiltinTest, LinksThatAreNotLinksOrDoNotFit)
{
    // A real directory stands where the link should be. That gives -1 with its own code, unlike a
    // missing link, which gives 0.
    Appliance::MakeDirs("/var/services/web");
    VEXA_SERVICE_SETTING s;
    EXPECT_EQ(-1, VLIBServiceSettingGet(VEXA_SERVICE_SETTING_WEB, &s));
    EXPECT_EQ(VEXA_ERR_SERVICE_LINK_NOT_LINK, VLIBCErrorCodeGet());

    // The text is 9 + 60 = 69 characters long. The folder does not exist either, but a dangling
    // link alone would give 0, so the -1 comes from the length.
    const std::string longTarget = "/volume1/" + std::string(60, 'p');
    ASSERT_EQ(0, symlink(longTarget.c_str(), "/var/services/photo"));
    EXPECT_EQ(-1, VLIBServiceSettingGet(VEXA_SERVICE_SETTING_PHOTO, &s));
    EXPECT_EQ(VLIBC_ERR_BUFFER_TOO_SMALL, VLIBCErrorCodeGet());

    for (int id : {0, 12, -1}) {
        // The check above left another error code behind; the reset ties the bad-argument code to
        // this id.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VLIBServiceSettingGet(id, &s)) << id;
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    }
    EXPECT_EQ(-1, VLIBServiceSettingGet(1, nullptr));
    char target[8];
    char volume[8];
    // Each of these three calls has one bad argument: an empty link path, a target size of 0, and
    // a null volume buffer.
    EXPECT_EQ(-1, VLIBServiceVolumeGetbyLink("", target, sizeof(target), volume, sizeof(volume)));
    EXPECT_EQ(-1, VLIBServiceVolumeGetbyLink("/var/services/x", target, 0, volume, sizeof(volume)));
    EXPECT_EQ(-1, VLIBServiceVolumeGetbyLink("/var/services/x", target, sizeof(target), nullptr, 8));
}

} // namespace
