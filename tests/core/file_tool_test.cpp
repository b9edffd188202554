// The copy, move and folder making that stand in for cp, mv and mkdir -p:
// each case is done once by the tool itself and once in the program on the
// same fixture, and both must leave the same content, mode, owner (and
// times where the tool keeps them). And the one read of a whole file.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "vlibc/error_state.h"
#include "vlibc/file_copy.h"
#include "vlibc/file_read.h"
#include "vlibc/folder_tree.h"
#include "vlibc/owner.h"

namespace {

using vexasim::Appliance;

struct Picture {
    std::string text; // "<dir>" for a folder, "<link>" for a link
    mode_t mode;
    uid_t uid;
    gid_t gid;
    long mtime;
    bool operator==(const Picture &) const = default;
};

void PrintTo(const Picture &p, std::ostream *os)
{
    *os << "{" << testing::PrintToString(p.text) << std::oct << " mode 0" << p.mode << std::dec << " owner " << p.uid
        << ":" << p.gid << " mtime " << p.mtime << "}";
}

std::optional<Picture> Look(const std::string &path, bool withTimes)
{
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    const std::string text = S_ISDIR(st.st_mode) ? "<dir>" : S_ISLNK(st.st_mode) ? "<link>" : Appliance::ReadFile(path);
    return Picture{text, st.st_mode, st.st_uid, st.st_gid, withTimes ? st.st_mtim.tv_sec : 0};
}

class FileToolTest : public vexasim::ApplianceTest {
protected:
    // A fresh fixture under /w: a source file, an existing target with
    // another owner and mode, a folder and a link to a file.
    static void Fixture()
    {
        Appliance::MakeDirs("/w");
        ASSERT_EQ(0, system("rm -rf /w/* 2>/dev/null; true"));
        Appliance::WriteFile("/w/src", "line one\nno break", 0640);
        ASSERT_EQ(0, chown("/w/src", 5, 6));
        Appliance::WriteFile("/w/old", "old content\n", 0600);
        ASSERT_EQ(0, chown("/w/old", 7, 8));
        Appliance::MakeDirs("/w/dir");
        Appliance::WriteFile("/w/linked", "linked\n", 0604);
        ASSERT_EQ(0, symlink("/w/linked", "/w/link"));
        // Fixed old times, so that what keeps them shows and what does not
        // differs.
        const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        for (const char *p : {"/w/src", "/w/old", "/w/linked", "/w/link"}) {
            ASSERT_EQ(0, utimensat(AT_FDCWD, p, old, AT_SYMLINK_NOFOLLOW));
        }
    }

    static std::vector<std::optional<Picture>> Result(bool withTimes)
    {
        std::vector<std::optional<Picture>> all;
        for (const char *p : {"/w/src", "/w/new", "/w/old", "/w/dir/src", "/w/link", "/w/linked"}) {
            all.push_back(Look(p, withTimes));
        }
        return all;
    }
};

TEST_F(FileToolTest, ACopyLeavesWhatCpLeaves)
{
    const struct {
        const char *dst;
        vlibc::CopyMode how;
    } cases[] = {
        {.dst = "/w/new", .how = vlibc::CopyMode::Plain},    {.dst = "/w/old", .how = vlibc::CopyMode::Plain},
        {.dst = "/w/dir", .how = vlibc::CopyMode::Plain},    {.dst = "/w/link", .how = vlibc::CopyMode::Plain},
        {.dst = "/w/new", .how = vlibc::CopyMode::Preserve}, {.dst = "/w/old", .how = vlibc::CopyMode::Preserve},
        {.dst = "/w/dir", .how = vlibc::CopyMode::Preserve},
    };
    const mode_t mask = umask(027);
    for (const auto &c : cases) {
        const bool preserve = c.how == vlibc::CopyMode::Preserve;
        Fixture();
        std::vector<std::string> cp = {"/bin/cp"};
        if (preserve) {
            cp.push_back("-p");
        }
        cp.insert(cp.end(), {"/w/src", c.dst});
        ASSERT_EQ(0, app.Run(cp).status) << c.dst;
        const auto byCp = Result(preserve);
        Fixture();
        ASSERT_EQ(0, vlibc::CopyFile("/w/src", c.dst, c.how, VLIBC_HERE)) << c.dst;
        EXPECT_EQ(byCp, Result(preserve)) << c.dst << (preserve ? " -p" : "");
    }
    umask(mask);
}

TEST_F(FileToolTest, ACopyThatCannotBeDoneChangesNothing)
{
    const struct {
        const char *src;
        const char *dst;
        int code;
    } cases[] = {
        {.src = "/w/missing", .dst = "/w/new", .code = VLIBC_ERR_NO_SOURCE},
        {.src = "/w/dir", .dst = "/w/new", .code = VLIBC_ERR_NOT_REGULAR},
        {.src = "/w/src", .dst = "/w/src", .code = VLIBC_ERR_BAD_ARGUMENT},
        {.src = "/w/linked", .dst = "/w/link", .code = VLIBC_ERR_BAD_ARGUMENT},
        {.src = "/w/src", .dst = "/w/nofolder/new", .code = VLIBC_ERR_OPEN},
    };
    for (const auto &c : cases) {
        Fixture();
        const auto before = Result(true);
        VLIBCErrorSet(0, "", 0);
        EXPECT_EQ(-1, vlibc::CopyFile(c.src, c.dst, vlibc::CopyMode::Plain, VLIBC_HERE)) << c.src << " " << c.dst;
        EXPECT_EQ(c.code, VLIBCErrorCodeGet()) << c.src << " " << c.dst;
        EXPECT_EQ(before, Result(true)) << c.src << " " << c.dst;
    }
}

// Within one file system a rename; onto another one (a tmpfs of its own) a
// copy with mode, owner and times, and the source goes.
TEST_F(FileToolTest, AMoveLeavesWhatMvLeaves)
{
    Appliance::MakeDirs("/other");
    ASSERT_EQ(0, mount("tmpfs", "/other", "tmpfs", 0, nullptr));
    for (const char *dst : {"/w/new", "/w/old", "/w/dir", "/other/moved", "/other"}) {
        Fixture();
        system("rm -rf /other/*");
        ASSERT_EQ(0, app.Run({"/bin/mv", "-f", "/w/src", dst}).status) << dst;
        auto byMv = Result(true);
        byMv.push_back(Look("/other/moved", true));
        byMv.push_back(Look("/other/src", true));
        Fixture();
        system("rm -rf /other/*");
        ASSERT_EQ(0, vlibc::MoveFile("/w/src", dst, VLIBC_HERE)) << dst;
        auto byProgram = Result(true);
        byProgram.push_back(Look("/other/moved", true));
        byProgram.push_back(Look("/other/src", true));
        EXPECT_EQ(byMv, byProgram) << dst;
    }
    Fixture();
    VLIBCErrorSet(0, "", 0);
    EXPECT_EQ(-1, vlibc::MoveFile("/w/missing", "/w/new", VLIBC_HERE));
    EXPECT_EQ(VLIBC_ERR_NO_SOURCE, VLIBCErrorCodeGet());
    umount("/other");
}

TEST_F(FileToolTest, FoldersAreMadeAsMkdirMakesThem)
{
    const mode_t mask = umask(0277); // even the owner may not write: mkdir -p still gets through
    for (const char *path : {"/m/a/b/c", "/m/a//b/", "/m/link/x", "/m"}) {
        std::vector<std::optional<Picture>> results[2];
        for (int way = 0; way < 2; ++way) {
            system("rm -rf /m /m-target");
            Appliance::MakeDirs("/m-target");
            Appliance::MakeDirs("/m");
            ASSERT_EQ(0, symlink("/m-target", "/m/link"));
            ASSERT_EQ(0, way == 0 ? app.Run({"/bin/mkdir", "-p", path}).status : vlibc::MakeDirs(path, VLIBC_HERE))
                << path;
            for (const char *p : {"/m/a", "/m/a/b", "/m/a/b/c", "/m-target/x"}) {
                results[way].push_back(Look(p, false));
            }
        }
        EXPECT_EQ(results[0], results[1]) << path;
    }
    umask(mask);

    Appliance::WriteFile("/m/file", "x");
    VLIBCErrorSet(0, "", 0);
    EXPECT_EQ(-1, vlibc::MakeDirs("/m/file/sub", VLIBC_HERE));
    EXPECT_EQ(VLIBC_ERR_NOT_DIR, VLIBCErrorCodeGet());
    EXPECT_EQ(-1, vlibc::MakeDirs("/m/file", VLIBC_HERE));
    EXPECT_FALSE(Appliance::Exists("/m/file/sub"));
}

// A tree removed as rm -rf removes it: all of it, a link inside removed
// and never followed; a path that is not there is no failure.
TEST_F(FileToolTest, ATreeIsRemovedAsRmRemovesIt)
{
    for (const char *path : {"/t/tree", "/t/tree/file", "/t/link", "/t/none"}) {
        std::vector<std::optional<Picture>> results[2];
        for (int way = 0; way < 2; ++way) {
            system("rm -rf /t");
            Appliance::MakeDirs("/t/tree/a/b");
            Appliance::MakeDirs("/t/outside");
            Appliance::WriteFile("/t/tree/a/b/deep", "x");
            Appliance::WriteFile("/t/tree/file", "y");
            Appliance::WriteFile("/t/outside/kept", "z");
            ASSERT_EQ(0, symlink("/t/outside", "/t/tree/a/into"));
            ASSERT_EQ(0, symlink("/t/outside", "/t/link"));
            ASSERT_EQ(0, way == 0 ? app.Run({"/bin/rm", "-rf", path}).status : vlibc::RemoveTree(path, VLIBC_HERE))
                << path;
            for (const char *p : {"/t/tree", "/t/tree/a", "/t/tree/file", "/t/link", "/t/outside/kept"}) {
                results[way].push_back(Look(p, false));
            }
        }
        EXPECT_EQ(results[0], results[1]) << path;
    }

    // What cannot be removed is told; the rest still goes.
    Appliance::MakeDirs("/t/ro");
    ASSERT_EQ(0, mount("tmpfs", "/t/ro", "tmpfs", 0, nullptr));
    Appliance::WriteFile("/t/ro/stays", "s");
    ASSERT_EQ(0, mount(nullptr, "/t/ro", nullptr, MS_REMOUNT | MS_RDONLY, nullptr));
    Appliance::WriteFile("/t/goes", "g");
    VLIBCErrorSet(0, "", 0);
    EXPECT_EQ(-1, vlibc::RemoveTree("/t", VLIBC_HERE));
    EXPECT_EQ(VLIBC_ERR_UNLINK, VLIBCErrorCodeGet());
    EXPECT_TRUE(Appliance::Exists("/t/ro/stays"));
    EXPECT_FALSE(Appliance::Exists("/t/goes"));
    umount("/t/ro");
}

// A whole file read, every byte: across the reads of its chunks, NUL bytes
// and a last line without a break included; a file that cannot be read is
// told apart from an empty one, with the reason in errno.
TEST_F(FileToolTest, AFileIsReadWhole)
{
    std::string large;
    for (size_t i = 0; i < 200000; ++i) {
        large += static_cast<char>('a' + i % 23);
    }
    struct Case {
        const char *name;
        std::optional<std::string> content; // nullopt: no file is written
        const char *path = "/r/file";
        int err = 0; // the errno of a failed read
    };
    const Case cases[] = {
        {.name = "a last line without a break", .content = "one\ntwo"},
        {.name = "NUL bytes", .content = std::string("a\0b\n\0", 5)},
        {.name = "an empty file", .content = ""},
        {.name = "more than one read", .content = large},
        {.name = "no file", .content = std::nullopt, .err = ENOENT},
        {.name = "a folder", .content = std::nullopt, .path = "/r", .err = EISDIR},
    };
    for (const Case &c : cases) {
        system("rm -rf /r");
        Appliance::MakeDirs("/r");
        if (c.content) {
            Appliance::WriteFile(c.path, *c.content);
        }
        errno = 0;
        const std::optional<std::string> got = vlibc::ReadFile(c.path);
        EXPECT_EQ(c.content, got) << c.name;
        EXPECT_EQ(c.err, got ? 0 : errno) << c.name;
    }

    // A file whose size the kernel does not tell is read to its end all the
    // same.
    const std::optional<std::string> mounts = vlibc::ReadFile("/proc/self/mounts");
    ASSERT_TRUE(mounts);
    EXPECT_EQ(Appliance::ReadFile("/proc/self/mounts"), *mounts);
    EXPECT_FALSE(mounts->empty());

    // The stream form reads what is left of a stream opened by the caller.
    Appliance::WriteFile("/r/file", large);
    vlibc::UniqueFile in(fopen("/r/file", "re"));
    ASSERT_TRUE(in);
    char first[3];
    ASSERT_EQ(sizeof(first), fread(first, 1, sizeof(first), in.get()));
    std::string rest = "old";
    ASSERT_TRUE(vlibc::ReadFile(in.get(), &rest));
    EXPECT_EQ(large.substr(sizeof(first)), rest);
}

} // namespace
