// Share validation against where a share's folder lies, and the shares that
// may carry the system's access-control lists as the appliance's kernel
// reports them.
#include <string>
#include <vector>

#include "appliance_test.h"
#include "tests/shares/share_records.h"
#include "vexa/share.h"
#include "vlibc/error_state.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"

namespace {

using sharetest::Desc;
using sharetest::Rec;
using vexasim::Appliance;

// Judges share records on a simulated appliance whose mounts, model settings and kernel answers
// about access-control lists are plain files. The fixture writes these files before a test, and a
// test that needs another model or another answer rewrites the file concerned. Validation results
// are reduced to one number, the error code or 0, so that a table can list them. The support
// checks combine the kernel's answer for a path with the share's name, and the tables vary one
// while the other would allow the list.
const char kAclAnswers[] = "/sys/fs/vexa_acl/answers";

class ValidateTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Defaults("4", "no");
        // Just these two volumes are mounted, which is why a share on /volume2 is refused by
        // validation. /volumeSATA1 is not listed either, yet the access-control test accepts a
        // share there, because that check goes by the kernel's answer.
        app.SetProcFile("/proc/mounts", "/dev/vg1000/lv /volume1 ext4 rw 0 0\n"
                                        "/dev/sdq1 /volumeUSB1/usbshare ext4 rw 0 0\n");
        Appliance::MakeDirs("/volume1");
        Appliance::MakeDirs("/volumeUSB1/usbshare/@sharebin");
        Appliance::MakeDirs("/sys/fs/vexa_acl");
        // The line "1 1 /volume1" makes the support checks give 1 for that volume, and "1 0
        // /volumeUSB1/usbshare" makes them give 0. /volume2 has no line, and a share there counts
        // as unsupported.
        Appliance::WriteFile(kAclAnswers,
                             "1 1 /volume1\n1 0 /volumeUSB1/usbshare\n2 5 /volume1\n1 1 /volumeSATA1/satashare\n");
        VLIBCErrorCodeSet(0);
    }
    // Writes the model's settings. The photo feature stays on whatever the arguments are, and
    // surveillance is not mentioned, so the name "photo" is barred from access-control lists while
    // "surveillance" is not.
    static void Defaults(const char *maxdisks, const char *usbVolume)
    {
        Appliance::MakeDirs("/etc.defaults");
        Appliance::WriteFile("/etc.defaults/vexainfo.conf", std::string("maxdisks=\"") + maxdisks +
                                                                "\"\nsupportphoto=\"yes\"\nsupport_usb_volume=\"" +
                                                                usbVolume + "\"\n");
    }
    static int Validate(Rec r)
    {
        const VEXA_SHARE d = Desc(r);
        // Reset after the record is built, so that the code returned below belongs to the
        // validation alone.
        VLIBCErrorCodeSet(0);
        return VEXAShareValidate(&d) == 0 ? 0 : VLIBCErrorCodeGet();
    }
};

TEST_F(ValidateTest, TheRulesOfAShareRecord)
{
    constexpr int kAcl = VEXA_SHARE_STATUS_ACL;
    constexpr int kWin = VEXA_SHARE_STATUS_WIN_SHARE;
    // The folder must lie directly in a mounted volume and carry the share's name in the same
    // case: "Music" at /volume1/music is refused. Some status bits need another one: the Windows
    // list needs the ACL bit, skipping the permission needs the Windows list, and automatic unlock
    // needs encryption; otherwise the argument is bad. Lists and encryption have codes of their
    // own when the place or the photo name rules them out.
    struct Case {
        const char *name;
        Rec share;
        int code; // 0: the record may be stored
    } cases[] = {
        {.name = "ordinary", .share = {.name = "music", .path = "/volume1/music"}, .code = 0},
        {.name = "folder differs in case",
         .share = {.name = "Music", .path = "/volume1/music"},
         .code = VEXA_ERR_SHARE_PATH_ERROR},
        {.name = "not directly in the volume",
         .share = {.name = "music", .path = "/volume1/a/music"},
         .code = VEXA_ERR_SHARE_PATH_ERROR},
        {.name = "unmounted volume",
         .share = {.name = "data", .path = "/volume2/data"},
         .code = VEXA_ERR_SHARE_PATH_ERROR},
        {.name = "no volume", .share = {.name = "data", .path = "/srv/data"}, .code = VEXA_ERR_SHARE_PATH_ERROR},
        {.name = "bad name", .share = {.name = "a*b", .path = "/volume1/a*b"}, .code = VEXA_ERR_SHARE_NAME_INVALID},
        {.name = "ACL where supported",
         .share = {.name = "music", .path = "/volume1/music", .status = kAcl},
         .code = 0},
        {.name = "ACL on a USB share",
         .share = {.name = "data", .path = "/volumeUSB1/usbshare/data", .status = kAcl},
         .code = VEXA_ERR_SHARE_ACL_UNSUPPORTED},
        {.name = "ACL on the photo share",
         .share = {.name = "photo", .path = "/volume1/photo", .status = kAcl},
         .code = VEXA_ERR_SHARE_ACL_UNSUPPORTED},
        {.name = "Windows ACL without ACL",
         .share = {.name = "music", .path = "/volume1/music", .status = kWin},
         .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "Windows ACL", .share = {.name = "music", .path = "/volume1/music", .status = kAcl | kWin}, .code = 0},
        {.name = "skip permission without Windows ACL",
         .share = {.name = "music", .path = "/volume1/music", .status = kAcl | VEXA_SHARE_STATUS_SKIP_SMB_PERM},
         .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "encrypted internal",
         .share = {.name = "data", .path = "/volume1/data", .status = VEXA_SHARE_STATUS_ENCRYPTED},
         .code = 0},
        {.name = "encrypted USB",
         .share = {.name = "data", .path = "/volumeUSB1/usbshare/data", .status = VEXA_SHARE_STATUS_ENCRYPTED},
         .code = VEXA_ERR_SHARE_ENCRYPT_DENIED},
        {.name = "encrypted photo",
         .share = {.name = "photo", .path = "/volume1/photo", .status = VEXA_SHARE_STATUS_ENCRYPTED},
         .code = VEXA_ERR_SHARE_ENCRYPT_DENIED},
        {.name = "automatic unlock without encryption",
         .share = {.name = "music", .path = "/volume1/music", .status = VEXA_SHARE_STATUS_AUTODECRYPT},
         .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "system share on a USB volume",
         .share = {.name = "homes", .path = "/volumeUSB1/usbshare/homes"},
         .code = VEXA_ERR_SHARE_PATH_ERROR},
        {.name = "USB share of the whole volume",
         .share = {.name = "usbshare1", .path = "/volumeUSB1/usbshare"},
         .code = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.code, Validate(c.share));
    }
    VLIBCErrorCodeSet(0);
    // Called directly, because the helper takes a record and cannot pass a null pointer.
    EXPECT_EQ(-1, VEXAShareValidate(nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(ValidateTest, HomesInAUsbVolumesSharebinNeedsUsbVolumeSupport)
{
    // On a model without internal disks the shares of an external disk
    // live in its "@sharebin".
    const Rec homes = {.name = "homes", .path = "/volumeUSB1/usbshare/@sharebin/homes"};
    Defaults("0", "no");
    EXPECT_EQ(VEXA_ERR_SHARE_PATH_ERROR, Validate(homes));
    // Only the USB setting differs from the call before, so it alone turns the refusal into 0. The
    // new value must take effect within the same process.
    Defaults("0", "yes");
    EXPECT_EQ(0, Validate(homes));
    // An encrypted system share is refused wherever it lies.
    Rec encrypted = homes;
    // The model still supports USB volumes here, so the path is acceptable and the refusal comes
    // from the encryption bit.
    encrypted.status = VEXA_SHARE_STATUS_ENCRYPTED;
    EXPECT_EQ(VEXA_ERR_SHARE_ENCRYPT_DENIED, Validate(encrypted));
}

TEST_F(ValidateTest, AccessControlSharesAsTheKernelAndTheNamesDecide)
{
    struct Case {
        const char *name;
        Rec share;
        int expect;
    } cases[] = {
        {.name = "ordinary", .share = {.name = "music", .path = "/volume1/music"}, .expect = 1},
        {.name = "photo, the model supports it", .share = {.name = "photo", .path = "/volume1/photo"}, .expect = 0},
        {.name = "photo in another case", .share = {.name = "PHOTO", .path = "/volume1/PHOTO"}, .expect = 0},
        {.name = "surveillance not supported",
         .share = {.name = "surveillance", .path = "/volume1/surveillance"},
         .expect = 1},
        {.name = "usbshare name", .share = {.name = "UsbShare9", .path = "/volume1/UsbShare9"}, .expect = 0},
        {.name = "kernel says no",
         .share = {.name = "data", .path = "/volumeUSB1/usbshare/@sharebin/data"},
         .expect = 0},
        {.name = "kernel says yes",
         .share = {.name = "data", .path = "/volumeSATA1/satashare/@sharebin/data"},
         .expect = 1},
        {.name = "not in the sharebin", .share = {.name = "data", .path = "/volumeSATA1/satashare/data"}, .expect = 0},
        {.name = "kernel has no answer", .share = {.name = "data", .path = "/volume2/data"}, .expect = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rec r = c.share;
        const VEXA_SHARE d = Desc(r);
        EXPECT_EQ(c.expect, VEXAShareIsAclShare(&d));
    }
    // The kernel is asked about the volume root, with the value -1.
    const std::string calls = Appliance::ReadFile("/sys/fs/vexa_acl/calls");
    EXPECT_NE(std::string::npos, calls.find("1 -1 /volume1\n")) << calls;
    EXPECT_EQ(std::string::npos, calls.find("/volume1/music")) << calls;

    EXPECT_EQ(0, VEXAShareIsAclShare(nullptr));
    // The text is matched as the library logs it, spelling included, so it must not be tidied here
    // alone.
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != pShare)=[0]"));
}

TEST_F(ValidateTest, TheKindsOfTheSupportCheck)
{
    // These three use the answers the fixture wrote; the first two kinds agree on /volume1, and
    // the USB volume's 0 follows its own line.
    EXPECT_EQ(1, ShareAclSupportCheck("/volume1", 7, VEXA_SHARE_ACL_CHECK_VOLUME));
    EXPECT_EQ(1, ShareAclSupportCheck("/volume1", 7, VEXA_SHARE_ACL_CHECK_OTHER));
    EXPECT_EQ(0, ShareAclSupportCheck("/volumeUSB1/usbshare", 7, VEXA_SHARE_ACL_CHECK_VOLUME));
    // Kind 3 asks about the path itself and judges the share part of it.
    Appliance::WriteFile(kAclAnswers, "1 1 /volume1/music/a\n1 1 /volume1/photo/a\n");
    EXPECT_EQ(1, ShareAclSupportCheck("/volume1/music/a", 0, VEXA_SHARE_ACL_CHECK_PATH));
    EXPECT_EQ(0, ShareAclSupportCheck("/volume1/photo/a", 0, VEXA_SHARE_ACL_CHECK_PATH));
    EXPECT_EQ(0, ShareAclSupportCheck(nullptr, 0, VEXA_SHARE_ACL_CHECK_PATH));
    // An unknown kind records VLIBC_ERR_BAD_ARGUMENT.
    EXPECT_EQ(0, ShareAclSupportCheck("/volume1", 0, 4));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

// A name can be barred without standing in the list: "satashare2" is refused, yet the list holds
// just "photo". A null name counts as barred.
TEST_F(ValidateTest, NonAclNames)
{
    EXPECT_EQ(1, ShareIsNonAclName("Photo"));
    EXPECT_EQ(1, ShareIsNonAclName("satashare2"));
    EXPECT_EQ(0, ShareIsNonAclName("surveillance"));
    EXPECT_EQ(0, ShareIsNonAclName("music"));
    EXPECT_EQ(1, ShareIsNonAclName(nullptr));
    vlibc::OwnedList list(VLIBCSzListAlloc(512));
    // The result is the number of names, the same 1 as the list's count; a null list gives -1,
    // which cannot be taken for an empty one.
    EXPECT_EQ(1, ShareNonAclNamesGet(list.ptr()));
    ASSERT_EQ(1, list->count);
    EXPECT_STREQ("photo", VLIBCSzListGet(list.get(), 0));
    EXPECT_EQ(-1, ShareNonAclNamesGet(nullptr));
}

} // namespace
