// The owners every library holds what it opens or allocates with: each
// releases exactly once, hands over on release and moves, and the scratch
// file and folder leave nothing behind and follow no planted link.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "vlibc/hash.h"
#include "vlibc/list.h"
#include "vlibc/owner.h"

namespace {

// Watches the owners from outside: a test notes a raw descriptor, path or record, lets its owner
// end, move, reset or release, and then asks the kernel or a counter what is left. Descriptors are
// probed with fcntl, where only EBADF counts as closed, and paths with lstat. The kernel gives a
// closed number out again at the next open, so a check for a closed descriptor must come before
// anything new is opened. Tests that make files share a fixture whose scratch folder holds them
// all, so what a test keeps on purpose goes when the fixture does.
bool IsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

bool Exists(const std::string &path)
{
    // lstat looks at the name itself, so a link whose target is missing still exists here.
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// A fresh descriptor the test owns: the read end of a pipe, the write end closed.
int FreshFd()
{
    int ends[2];
    if (pipe(ends) != 0) {
        return -1;
    }
    close(ends[1]);
    return ends[0];
}

// A record with a free function of its own, which counts its calls.
struct Record {
    int id;
};
// Global because the free function is a template argument and has no object to keep a count in;
// SetUp zeroes both values for each fixture test.
int gRecordsFreed = 0;
int gLastFreedId = 0;
void RecordFree(Record *p)
{
    ++gRecordsFreed;
    // The id has to be read before the delete ends the record.
    gLastFreedId = p->id;
    delete p;
}
using OwnedRecord = vlibc::Owned<Record, RecordFree>;

// The scratch files and folders of these tests are made in a folder of
// their own below the working folder (the test's build folder), never in
// this machine's /tmp.
class OwnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test works without its
        // folder.
        ASSERT_TRUE(root_.Create("owner_unit_test.XXXXXX")) << std::strerror(errno);
        gRecordsFreed = 0;
        gLastFreedId = 0;
    }

    std::string Template(const std::string &name) const { return root_.File(name + ".XXXXXX"); }
    const vlibc::ScratchDir &Root() const { return root_; }

private:
    vlibc::ScratchDir root_;
};

TEST(UniqueFdTest, ClosesItsDescriptorWhenItGoesOutOfScope)
{
    const int raw = FreshFd();
    ASSERT_GE(raw, 0);
    {
        const vlibc::UniqueFd fd(raw);
        EXPECT_EQ(raw, fd.get());
        EXPECT_TRUE(static_cast<bool>(fd));
        EXPECT_TRUE(IsOpen(raw));
    }
    EXPECT_FALSE(IsOpen(raw));
}

TEST(UniqueFdTest, OwnsNothingByDefaultOrForAFailedOpen)
{
    const vlibc::UniqueFd none;
    EXPECT_EQ(-1, none.get());
    EXPECT_FALSE(static_cast<bool>(none));

    // A failed open returns -1, the value an empty owner holds, so the result can be wrapped first
    // and checked afterwards.
    const vlibc::UniqueFd failed(open("/nonexistent-dir/x", O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(-1, failed.get());
    EXPECT_FALSE(static_cast<bool>(failed));
}

TEST(UniqueFdTest, ReleaseHandsTheDescriptorOverUnclosed)
{
    const int raw = FreshFd();
    ASSERT_GE(raw, 0);
    {
        vlibc::UniqueFd fd(raw);
        // If release left the number in the owner, the end of this scope would close raw and the
        // check after it would fail.
        EXPECT_EQ(raw, fd.release());
        EXPECT_EQ(-1, fd.get());
    }
    EXPECT_TRUE(IsOpen(raw));
    close(raw);
}

TEST(UniqueFdTest, MovingTransfersOwnershipAndClosesWhatTheTargetHeld)
{
    const int first = FreshFd();
    const int second = FreshFd();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    {
        vlibc::UniqueFd a(first);
        vlibc::UniqueFd b(std::move(a));
        // Both a and b end with this scope. Were a to keep the number, it would be closed twice,
        // and the second close could hit a descriptor opened in between.
        EXPECT_EQ(-1, a.get());
        EXPECT_EQ(first, b.get());

        vlibc::UniqueFd c(second);
        // The target already holds a descriptor here, which the assignment has to close before the
        // number is lost.
        c = std::move(b);
        EXPECT_FALSE(IsOpen(second));
        EXPECT_EQ(-1, b.get());
        EXPECT_EQ(first, c.get());
        EXPECT_TRUE(IsOpen(first));
    }
    EXPECT_FALSE(IsOpen(first));
}

TEST(UniqueFdTest, ResetClosesTheOldDescriptorAndCloseCheckedReportsTheClose)
{
    const int first = FreshFd();
    const int second = FreshFd();
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    vlibc::UniqueFd fd(first);
    fd.reset(second);
    EXPECT_FALSE(IsOpen(first));
    EXPECT_EQ(second, fd.get());
    // The result is true for a good close, and the owner is empty afterwards, which is why the
    // second call below has nothing to do and still succeeds.
    EXPECT_TRUE(fd.CloseChecked());
    EXPECT_FALSE(IsOpen(second));
    EXPECT_EQ(-1, fd.get());
    EXPECT_TRUE(fd.CloseChecked()) << "nothing held, nothing lost";
}

TEST_F(OwnerTest, StreamsAreClosedOnceAndHandedOverOnRelease)
{
    const std::string path = Root().File("stream");
    // Noted outside the scope because the stream is freed with its owner and fileno can't be asked
    // any more.
    int fdOfStream = -1;
    {
        // The e in the mode is glibc's close-on-exec flag. The w also creates the file that is
        // opened for reading below.
        const vlibc::UniqueFile f(std::fopen(path.c_str(), "we"));
        ASSERT_TRUE(f);
        fdOfStream = fileno(f.get());
        EXPECT_TRUE(IsOpen(fdOfStream));
    }
    EXPECT_FALSE(IsOpen(fdOfStream));

    FILE *raw = std::fopen(path.c_str(), "re");
    ASSERT_NE(nullptr, raw);
    {
        vlibc::UniqueFile a(raw);
        vlibc::UniqueFile b(std::move(a));
        EXPECT_EQ(nullptr, a.get());
        EXPECT_EQ(raw, b.release());
    }
    EXPECT_TRUE(IsOpen(fileno(raw))) << "a released stream stays open";
    vlibc::UniqueFile again(raw);
    // Success is 0 here, as with fclose, whereas the descriptor owner's CloseChecked returns true.
    EXPECT_EQ(0, again.CloseChecked());
    EXPECT_EQ(nullptr, again.get());
    EXPECT_EQ(0, again.CloseChecked()) << "nothing held";
}

TEST(UniquePipeTest, CloseCheckedGivesTheWaitStatusOfTheCommand)
{
    vlibc::UniquePipe pipe(popen("exit 3", "re"));
    ASSERT_TRUE(pipe);
    // This is a wait status, not an exit code: on Linux exit 3 comes back as 3 * 256 = 768, so it
    // has to be taken apart with the wait macros.
    const int status = pipe.CloseChecked();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(3, WEXITSTATUS(status));
    EXPECT_FALSE(pipe);
}

TEST_F(OwnerTest, FolderStreamsAreClosedWhenTheOwnerGoes)
{
    int fdOfDir = -1;
    {
        const vlibc::UniqueDir dir(opendir(Root().c_str()));
        ASSERT_TRUE(dir);
        fdOfDir = dirfd(dir.get());
        EXPECT_TRUE(IsOpen(fdOfDir));
    }
    EXPECT_FALSE(IsOpen(fdOfDir));
    const vlibc::UniqueDir missing(opendir(Root().File("none").c_str()));
    EXPECT_FALSE(missing) << "a failed open leaves nothing to close";
}

TEST_F(OwnerTest, RecordsGoToTheirOwnFreeFunctionExactlyOnce)
{
    {
        OwnedRecord none;
        EXPECT_FALSE(none);
    }
    EXPECT_EQ(0, gRecordsFreed) << "an empty owner frees nothing";

    {
        OwnedRecord a(new Record{1});
        EXPECT_EQ(1, a->id);
        // Record 1 travels from a to b to c. The assignment to c frees record 2 (count 1), the
        // reset frees record 1 (count 2), and record 3 is released and never reaches RecordFree.
        OwnedRecord b(std::move(a));
        EXPECT_FALSE(a);
        EXPECT_EQ(0, gRecordsFreed);

        OwnedRecord c(new Record{2});
        c = std::move(b);
        EXPECT_EQ(1, gRecordsFreed) << "the target's own record goes first";
        EXPECT_EQ(2, gLastFreedId);

        c.reset(new Record{3});
        EXPECT_EQ(2, gRecordsFreed);
        EXPECT_EQ(1, gLastFreedId);

        Record *handedOver = c.release();
        EXPECT_EQ(3, handedOver->id);
        EXPECT_EQ(2, gRecordsFreed);
        // A plain delete goes round RecordFree, so the count stays at 2 and the check after the
        // scope would show a stray free by a, b or c.
        delete handedOver;
    }
    EXPECT_EQ(2, gRecordsFreed) << "moved-from and released owners free nothing";
}

TEST(OwnedBlockTest, GrowingFunctionsMoveTheBlockThroughItsAddress)
{
    vlibc::OwnedList list(VLIBCSzListAlloc(0));
    ASSERT_TRUE(list);
    const VLIBC_SZ_LIST *before = list.get();
    for (int i = 0; i < 200; ++i) {
        // ptr() gives the address of the owner's pointer, so a push that reallocates stores the
        // new block in the owner. Passing the bare pointer would leave the owner with a freed
        // block.
        ASSERT_GE(VLIBCSzListPush(list.ptr(), ("item-" + std::to_string(i)).c_str()), 0);
    }
    EXPECT_NE(before, list.get()) << "the block grew and moved";
    EXPECT_EQ(200, list->count);
    EXPECT_STREQ("item-199", VLIBCSzListGet(list.get(), 199));

    vlibc::OwnedHash hash(VLIBCSzHashAlloc(0));
    ASSERT_TRUE(hash);
    for (int i = 0; i < 100; ++i) {
        // The keys all differ, so 100 sets have to give 100 pairs.
        const std::string key = "k" + std::to_string(i);
        ASSERT_GE(VLIBCSzHashSetValue(hash.ptr(), key.c_str(), "v"), 0);
    }
    EXPECT_EQ(100, hash->pairCount);
    EXPECT_STREQ("v", VLIBCSzHashGetValue(hash.get(), "k99"));
}

TEST(UniqueMallocTest, AReallocatingFunctionWorksOnTheOwnersAddress)
{
    vlibc::UniqueMalloc<char> block;
    EXPECT_FALSE(block);
    *block.ptr() = static_cast<char *>(std::malloc(4));
    ASSERT_TRUE(block);
    // Four bytes: the three letters and the ending NUL.
    std::memcpy(block.get(), "abc", 4);
    // On success realloc has freed the old block, so the owner's pointer is stale until the new
    // address is stored below, and the owner must not be reset or destroyed in between. On failure
    // the old block stays valid and still belongs to the owner.
    char *grown = static_cast<char *>(std::realloc(block.get(), 4096));
    ASSERT_NE(nullptr, grown);
    *block.ptr() = grown;
    EXPECT_STREQ("abc", block.get());

    vlibc::UniqueMalloc<char> moved(std::move(block));
    EXPECT_FALSE(block);
    EXPECT_STREQ("abc", moved.get());
    // The released block is the test's to free.
    std::free(moved.release());
    EXPECT_FALSE(moved);
}

TEST_F(OwnerTest, AScratchFileIsNewPrivateAndGoneWithItsOwner)
{
    std::string path;
    {
        vlibc::ScratchFile file(Template("scratch"));
        ASSERT_TRUE(file.Ok());
        path = file.Path();
        EXPECT_NE(Template("scratch"), path) << "the XXXXXX are filled in";
        struct stat st;
        ASSERT_EQ(0, lstat(path.c_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mask drops the file type but keeps the setuid, setgid and sticky bits, so one of
        // those would fail the check too.
        EXPECT_EQ(0600u, st.st_mode & 07777) << "only its owner may read what root writes";
        EXPECT_TRUE(fcntl(file.Fd(), F_GETFD) & FD_CLOEXEC) << "no started program inherits it";

        ASSERT_TRUE(file.Write("first text"));
        // Truncate has to move the write position back as well. If it stayed at 10, the length of
        // the first text, the next write would leave ten zero bytes in front and pread would
        // return 16 instead of 6.
        ASSERT_TRUE(file.Truncate());
        ASSERT_TRUE(file.Write("second"));
        char buf[32] = {};
        // pread takes its own offset, so the descriptor's position doesn't matter. The zeroed
        // buffer ends the six bytes for the string comparison.
        EXPECT_EQ(6, pread(file.Fd(), buf, sizeof(buf), 0));
        EXPECT_STREQ("second", buf);

        EXPECT_TRUE(file.CloseFd());
        EXPECT_EQ(-1, file.Fd());
        EXPECT_TRUE(Exists(path)) << "closing the descriptor keeps the file until the owner goes";
    }
    EXPECT_FALSE(Exists(path));
}

TEST_F(OwnerTest, ScratchFilesThatCannotBeMadeOrAreKept)
{
    vlibc::ScratchFile missing(Root().File("no-folder/x.XXXXXX"));
    EXPECT_FALSE(missing.Ok());
    // The cause must last until here, so neither the failed constructor's clean-up nor Ok() may
    // change errno.
    EXPECT_EQ(ENOENT, errno);
    EXPECT_TRUE(missing.Path().empty());
    EXPECT_FALSE(missing.Write("x"));

    std::string kept;
    {
        vlibc::ScratchFile file(Template("kept"));
        ASSERT_TRUE(file.Ok());
        kept = file.Path();
        // Keep ends the ownership and Ok() turns false, so the path is copied first.
        file.Keep();
        EXPECT_FALSE(file.Ok());
    }
    EXPECT_TRUE(Exists(kept)) << "a kept file outlives its owner";

    vlibc::ScratchFile twice(Template("first"));
    ASSERT_TRUE(twice.Ok());
    const std::string first = twice.Path();
    ASSERT_TRUE(twice.Create(Template("second")));
    EXPECT_FALSE(Exists(first)) << "making another file removes the one held";
    EXPECT_TRUE(Exists(twice.Path()));
}

TEST_F(OwnerTest, AMovedScratchFileHasOneOwner)
{
    vlibc::ScratchFile a(Template("a"));
    vlibc::ScratchFile b(Template("b"));
    ASSERT_TRUE(a.Ok());
    ASSERT_TRUE(b.Ok());
    const std::string pathA = a.Path();
    const std::string pathB = b.Path();
    const int fdA = a.Fd();

    vlibc::ScratchFile c(std::move(a));
    EXPECT_FALSE(a.Ok());
    EXPECT_EQ(-1, a.Fd());
    EXPECT_EQ(pathA, c.Path());
    EXPECT_EQ(fdA, c.Fd());

    // b removes its own file and takes over the file of a, which reached it by way of c.
    b = std::move(c);
    EXPECT_FALSE(Exists(pathB)) << "the target's own file goes first";
    EXPECT_EQ(pathA, b.Path());
    EXPECT_TRUE(Exists(pathA)) << "a moved-from owner removes nothing";
    {
        // gone ends at the closing brace and removes the file while a, b and c, all empty by now,
        // are still alive.
        vlibc::ScratchFile gone(std::move(b));
    }
    EXPECT_FALSE(Exists(pathA));
    EXPECT_FALSE(IsOpen(fdA));
}

TEST_F(OwnerTest, AScratchFolderGoesWithAllItHolds)
{
    std::string path;
    {
        vlibc::ScratchDir dir(Template("dir"));
        ASSERT_TRUE(dir.Ok());
        path = dir.Path();
        struct stat st;
        ASSERT_EQ(0, lstat(path.c_str(), &st));
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(0700u, st.st_mode & 07777);
        EXPECT_EQ(path + "/a/b", dir.File("a/b"));

        // mkdir makes one level at a time, so a has to come before a/b and a/c.
        ASSERT_EQ(0, mkdir(dir.File("a").c_str(), 0755));
        // Removing a folder needs write permission on its parent, not on itself, so mode 0500 must
        // not stop the clean-up as long as the folder is empty.
        ASSERT_EQ(0, mkdir(dir.File("a/b").c_str(), 0500)) << "an empty folder without write permission";
        ASSERT_EQ(0, mkdir(dir.File("a/c").c_str(), 0755));
        // One file on each of three levels: a folder can be removed only when empty, so the
        // clean-up has to work from the bottom up.
        for (const char *name : {"f", "a/g", "a/c/h"}) {
            vlibc::UniqueFile f(std::fopen(dir.File(name).c_str(), "we"));
            ASSERT_TRUE(f) << name;
        }
    }
    EXPECT_FALSE(Exists(path));

    vlibc::ScratchDir none(Root().File("no-folder/d.XXXXXX"));
    EXPECT_FALSE(none.Ok());
}

TEST_F(OwnerTest, APlantedLinkInsideAScratchFolderIsRemovedNotFollowed)
{
    // What the links point at lies outside the scratch folder and must
    // survive its removal.
    const std::string outsideDir = Root().File("outside");
    const std::string outsideFile = Root().File("outside-file");
    ASSERT_EQ(0, mkdir(outsideDir.c_str(), 0755));
    {
        // A removal that went through the link to the folder would delete this file.
        vlibc::UniqueFile f(std::fopen((outsideDir + "/keep").c_str(), "we"));
        ASSERT_TRUE(f);
        vlibc::UniqueFile g(std::fopen(outsideFile.c_str(), "we"));
        ASSERT_TRUE(g);
    }
    std::string path;
    {
        vlibc::ScratchDir dir(Template("planted"));
        ASSERT_TRUE(dir.Ok());
        path = dir.Path();
        ASSERT_EQ(0, mkdir(dir.File("sub").c_str(), 0755));
        ASSERT_EQ(0, symlink(outsideDir.c_str(), dir.File("to-folder").c_str()));
        ASSERT_EQ(0, symlink(outsideFile.c_str(), dir.File("sub/to-file").c_str()));
        // A relative target is resolved from the folder the link lies in: up from sub to the
        // planted folder, up again to the fixture's folder, then into outside.
        ASSERT_EQ(0, symlink("../../outside", dir.File("sub/relative").c_str()));
        // With no target, a check that follows links would report this one as missing and leave it
        // behind, and the folder could then not be removed.
        ASSERT_EQ(0, symlink(dir.File("nowhere").c_str(), dir.File("dangling").c_str()));
    }
    EXPECT_FALSE(Exists(path));
    EXPECT_TRUE(Exists(outsideDir + "/keep"));
    EXPECT_TRUE(Exists(outsideFile));
}

TEST_F(OwnerTest, AMovedScratchFolderHasOneOwnerAndAKeptOneStays)
{
    vlibc::ScratchDir a(Template("a"));
    vlibc::ScratchDir b(Template("b"));
    ASSERT_TRUE(a.Ok());
    ASSERT_TRUE(b.Ok());
    const std::string pathA = a.Path();
    const std::string pathB = b.Path();

    vlibc::ScratchDir c(std::move(a));
    EXPECT_FALSE(a.Ok());
    EXPECT_EQ(pathA, c.Path());
    // As with files, b first removes its own folder and then answers for the folder of a.
    b = std::move(c);
    EXPECT_FALSE(Exists(pathB)) << "the target's own folder goes first";
    EXPECT_TRUE(Exists(pathA));
    {
        vlibc::ScratchDir gone(std::move(b));
    }
    EXPECT_FALSE(Exists(pathA));

    std::string kept;
    {
        vlibc::ScratchDir dir(Template("kept"));
        ASSERT_TRUE(dir.Ok());
        kept = dir.Path();
        dir.Keep();
    }
    EXPECT_TRUE(Exists(kept));
}

} // namespace
