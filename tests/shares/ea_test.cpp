// The @eaDir store folders and the named streams of files on the
// appliance's own paths: folder modes and rights, extended attributes in the
// namespace Linux takes, and resource forks where the kernel keeps them.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "appliance_test.h"
#include "platform/vfs.h"
#include "vexa/ea.h"
#include "vlibc/error_state.h"

namespace {

using vexasim::Appliance;
using vexasim::FakeResponse;
using vexasim::FakeSpec;

// Each successful or failed run of this fake is recorded with its arguments, so the folder tests
// can tell how often rights were set and on which path.
const char kAclTool[] = "/usr/vexa/bin/vexaacltool";
const char kForkModel[] = "/sys/fs/hfsplus/rsrc";

// Gives 0 when stat fails, so a missing path looks like mode 0. The mask keeps the setuid, setgid
// and sticky bits, so a match with 0777 also shows that none of those is set.
mode_t ModeOf(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The string is built from the returned length, so NUL bytes inside a value survive. A value over
// 256 bytes makes getxattr fail and reads as "<absent>"; an empty value gives "".
std::string Xattr(const std::string &path, const char *name)
{
    char buf[256];
    const ssize_t n = getxattr(path.c_str(), name, buf, sizeof(buf));
    return n < 0 ? "<absent>" : std::string(buf, static_cast<std::size_t>(n));
}

// Every test starts with the folder /volume1/photo, a fake ACL tool and error code 0, but without
// an @eaDir folder. Tests needing a failing tool install another fake over this one, and the fork
// test adds the fork model itself.
class EaTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        Appliance::MakeDirs("/volume1/photo");
        app.InstallFake(kAclTool);
        VLIBCErrorCodeSet(0);
    }
};

TEST_F(EaTest, StoreFoldersAreMadeWithTheirParentModeAndRights)
{
    // Under this mask a plain mkdir with 0777 would give 0755, so the 0777 expected below shows
    // that the mode does not depend on the caller's umask. The mask belongs to the whole process
    // and is put back right after the call.
    const mode_t old = umask(022);
    EXPECT_EQ(0, VEXAEAMkdir(1, "/volume1/@eaDir/photo"));
    umask(old);
    EXPECT_EQ(0777u, ModeOf("/volume1/@eaDir"));
    EXPECT_EQ(0777u, ModeOf("/volume1/@eaDir/photo"));
    const auto calls = app.Calls(kAclTool);
    // One call per folder made, the parent first. The assert stops the test before calls[0] and
    // calls[1] are read from a shorter list.
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ((std::vector<std::string>{"-set-eadir-acl", "/volume1/@eaDir"}), calls[0].args);
    EXPECT_EQ((std::vector<std::string>{"-set-eadir-acl", "/volume1/@eaDir/photo"}), calls[1].args);

    // Made already: neither its mode nor its rights are touched again.
    ASSERT_EQ(0, chmod("/volume1/@eaDir/photo", 0750));
    // 0750 differs from what creation sets, so a second pass over the folder would show as 0777 or
    // as a third tool call.
    EXPECT_EQ(0, VEXAEAMkdir(0, "/volume1/@eaDir/photo"));
    EXPECT_EQ(0750u, ModeOf("/volume1/@eaDir/photo"));
    EXPECT_EQ(2u, app.Calls(kAclTool).size());
}

TEST_F(EaTest, AFolderTheAclToolFailedOnIsNoMadeFolder)
{
    FakeSpec failing;
    // The first field is the tool's exit status, which comes back as "status=1" in the log line
    // below.
    failing.responses = {FakeResponse{1, "", ""}};
    app.InstallFake(kAclTool, failing);
    EXPECT_EQ(-1, VEXAEAMkdir(0, "/volume1/@eaDir"));
    EXPECT_EQ(VLIBC_ERR_EXEC, VLIBCErrorCodeGet());
    EXPECT_TRUE(app.Logged("-set-eadir-acl /volume1/@eaDir failed, status=1"));
    EXPECT_FALSE(Appliance::Exists("/volume1/@eaDir"));

    // The parent is made whole; the folder the tool failed on is not left.
    FakeSpec parentOnly;
    // The replies are used in order: 0 goes to the parent @eaDir, which the refused call above
    // left missing, and 1 goes to photo.
    parentOnly.responses = {FakeResponse{0, "", ""}, FakeResponse{1, "", ""}};
    app.InstallFake(kAclTool, parentOnly);
    EXPECT_EQ(-1, VEXAEAMkdir(1, "/volume1/@eaDir/photo"));
    EXPECT_TRUE(Appliance::Exists("/volume1/@eaDir"));
    EXPECT_FALSE(Appliance::Exists("/volume1/@eaDir/photo"));

    // Once the tool works, the next call makes the folder with its rights.
    app.InstallFake(kAclTool);
    EXPECT_EQ(0, VEXAEAMkdir(1, "/volume1/@eaDir/photo"));
    EXPECT_EQ(0777u, ModeOf("/volume1/@eaDir/photo"));
    // Only the last call is compared, so the check does not depend on how many runs the parent
    // needed or on earlier ones.
    const auto calls = app.Calls(kAclTool);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ((std::vector<std::string>{"-set-eadir-acl", "/volume1/@eaDir/photo"}), calls.back().args);
}

TEST_F(EaTest, FolderRefusals)
{
    EXPECT_EQ(-1, VEXAEAMkdir(0, nullptr));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // The log text is compared literally, including its spelling and the expanded NULL, so the
    // message and this string must change together.
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != szEADirPath)=[0]"));
    // With 1 as first argument the parent is made too, and a name without a slash has no parent
    // part to take.
    EXPECT_EQ(-1, VEXAEAMkdir(1, "noslash"));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // The parent's parent is missing: nothing is made.
    EXPECT_EQ(-1, VEXAEAMkdir(1, "/volume2/@eaDir/photo"));
    EXPECT_EQ(VEXA_ERR_EA_EUID, VLIBCErrorCodeGet());
    // Covers all three refusals: none of them got as far as setting rights.
    EXPECT_TRUE(app.Calls(kAclTool).empty());
}

TEST_F(EaTest, StreamsWithoutANamespaceAreKeptInTheUserNamespace)
{
    const std::string file = "/volume1/photo/a.jpg";
    Appliance::WriteFile(file, "jpeg");
    // Byte 8 is 0x40 and the other 31 are zero. Code that treated the value as a C string would
    // store nothing, as the first byte is already NUL.
    const unsigned char info[32] = {0, 0, 0, 0, 0, 0, 0, 0, 0x40};
    ASSERT_EQ(0, VEXAEAXattrSet(file.c_str(), "com.apple.FinderInfo", info, sizeof(info), 0)) << errno;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(info), sizeof(info)),
              Xattr(file, "user.com.apple.FinderInfo"));
    // A name inside a namespace stays as it is.
    ASSERT_EQ(0, VEXAEAXattrSet(file.c_str(), "user.DosStream.x", "v1", 2, 0));
    EXPECT_EQ("v1", Xattr(file, "user.DosStream.x"));
    // Guards against the prefix being added a second time to a name that has it.
    EXPECT_EQ("<absent>", Xattr(file, "user.user.DosStream.x"));
    // The create-only and replace-only flags are the kernel's.
    EXPECT_EQ(-1, VEXAEAXattrSet(file.c_str(), "user.DosStream.x", "v2", 2, XATTR_CREATE));
    // errno is read directly after the call, before anything else can change it.
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ(-1, VEXAEAXattrSet(file.c_str(), "com.apple.other", "v", 1, XATTR_REPLACE));
    // This name was never set, so there is nothing to replace.
    EXPECT_EQ(ENODATA, errno);
    EXPECT_EQ("v1", Xattr(file, "user.DosStream.x"));
}

TEST_F(EaTest, StreamArgumentRefusals)
{
    struct Case {
        const char *path;
        const char *name;
        const void *value;
        int size;
        const char *logged;
    } cases[] = {
        {.path = nullptr, .name = "n", .value = "v", .size = 1, .logged = "((void *)0) != szPath"},
        {.path = "/volume1/photo", .name = nullptr, .value = "v", .size = 1, .logged = "((void *)0) != szName"},
        {.path = "/volume1/photo", .name = "n", .value = nullptr, .size = 1, .logged = "((void *)0) != szValue"},
        {.path = "/volume1/photo", .name = "n", .value = "v", .size = -1, .logged = "0 <= cbValue"},
    };
    // Each row breaks one argument and keeps the others valid, so the logged condition names the
    // check that refused it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.logged);
        // Without the reset, the code left by the previous row would satisfy the check below.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, VEXAEAXattrSet(c.path, c.name, c.value, c.size, 0));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        EXPECT_TRUE(app.Logged(std::string("Invaild Argument (") + c.logged + ")=[0]"));
    }
}

TEST_F(EaTest, WithoutForksTheResourceForkIsRefused)
{
    const std::string file = "/volume1/photo/a.jpg";
    Appliance::WriteFile(file, "jpeg", 0644);
    EXPECT_EQ(-1, VEXAEAXattrSet(file.c_str(), "com.apple.ResourceFork", "fork", 4, 0));
    EXPECT_TRUE(app.Logged("Fail to stat(/volume1/photo/a.jpg/rsrc)"));
    // The execute bit added to reach the fork is put back.
    EXPECT_EQ(0644u, ModeOf(file));
    // The refused fork must not end up as an ordinary attribute in the user namespace either.
    EXPECT_EQ("<absent>", Xattr(file, "user.com.apple.ResourceFork"));
}

TEST_F(EaTest, TheResourceForkOfAFileOnAVolumeWithForks)
{
    // This folder is what makes the volume count as one with forks; the test above leaves it out
    // and is refused.
    Appliance::MakeDirs(kForkModel);
    const std::string file = "/volume1/photo/a.jpg";
    // The fork's path is the model folder followed by the file's full path:
    // /sys/fs/hfsplus/rsrc/volume1/photo/a.jpg.
    const std::string fork = std::string(kForkModel) + file;
    Appliance::WriteFile(file, "jpeg", 0644);

    // An empty fork cannot be replaced.
    EXPECT_EQ(-1, VEXAEAXattrSet(file.c_str(), "com.apple.ResourceFork", "new", 3, XATTR_REPLACE));
    EXPECT_EQ(ENODATA, errno);
    EXPECT_EQ("", Appliance::ReadFile(fork));

    // Create-only works after the refused replace because a fork counts as present by its data,
    // not by its file.
    ASSERT_EQ(0, VEXAEAXattrSet(file.c_str(), "com.apple.ResourceFork", "fork", 4, XATTR_CREATE));
    EXPECT_EQ("fork", Appliance::ReadFile(fork));
    EXPECT_EQ(0644u, ModeOf(file));
    // Writing the fork leaves the file's own data alone.
    EXPECT_EQ("jpeg", Appliance::ReadFile(file));

    // A fork with data is not created again, and stays as it was.
    EXPECT_EQ(-1, VEXAEAXattrSet(file.c_str(), "com.apple.ResourceFork", "other", 5, XATTR_CREATE));
    EXPECT_EQ(EEXIST, errno);
    EXPECT_EQ("fork", Appliance::ReadFile(fork));
    ASSERT_EQ(0, VEXAEAXattrSet(file.c_str(), "com.apple.ResourceFork", "ab", 2, XATTR_REPLACE));
    // "ab" is shorter than "fork", so the old content has to be cut off; overwriting in place
    // would leave "abrk".
    EXPECT_EQ("ab", Appliance::ReadFile(fork));

    // Folders have no fork.
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXAEAXattrSet("/volume1/photo", "com.apple.ResourceFork", "x", 1, 0));
    EXPECT_EQ(VLIBC_ERR_NOT_REGULAR, VLIBCErrorCodeGet());
}

} // namespace
