// The rewrite of an existing file, shared by every writer of key-value,
// section and line files: owner, group and mode kept, no temporary file left,
// the old file whole when the rewrite fails, and either the old or the new
// file after a crash at any moment.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "file_fixture.h"
#include "sync_calls.h"
#include "sync_calls_wrappers.h"
#include "vlibc/error_state.h"
#include "vlibc/file.h"
#include "vlibc/file_copy.h"
#include "vlibc/folder_tree.h"
#include "vlibc/hash.h"
#include "vlibc/owner.h"
#include "vlibc/rewrite.h"
#include "vlibc/section.h"

namespace {

using namespace filetest;
using RewriteTest = vexasim::ApplianceTest;

// A writer that changes the file "<dir>/f" whose content is kWriterInput.
struct Writer {
    const char *name;
    std::function<int(const char *path)> write;
    int ok; // the result of a successful rewrite
};

constexpr const char *kWriterInput = "a=1\n# note\nk=1\nline two\n[s]\nk=1\n";

std::vector<Writer> Writers()
{
    return {
        {"SetKeyValue", [](const char *p) { return VLIBCFileSetKeyValue(p, "k", "2", nullptr); }, 1},
        {"SetKeyValue append", [](const char *p) { return VLIBCFileSetKeyValue(p, "n", "2", nullptr); }, 1},
        {"RemoveKey", [](const char *p) { return VLIBCFileRemoveKey(p, "k"); }, 2},
        {"AddLine", [](const char *p) { return VLIBCFileAddLine(p, "line", "new", 0); }, 1},
        {"AddLine at the end", [](const char *p) { return VLIBCFileAddLine(p, nullptr, "new", 0x200); }, 1},
        {"SetLine", [](const char *p) { return VLIBCFileSetLine(p, "two", "new", 0); }, 1},
        {"ReplaceLine", [](const char *p) { return VLIBCFileReplaceLine(p, "k=1", nullptr, -1); }, 2},
        {"LineComment", [](const char *p) { return VLIBCFileLineComment(p, "two", 0); }, 1},
        {"SetKeys",
         [](const char *p) {
             HashGuard h{{"k", "2"}};
             return VLIBCFileSetKeys(p, &h.hash, nullptr, nullptr);
         },
         1},
        {"AddSection",
         [](const char *p) {
             HashGuard h{{"k", "2"}};
             return VLIBCFileAddSection(p, "t", h.hash, nullptr);
         },
         1},
        {"SetSection",
         [](const char *p) {
             HashGuard h{{"k", "2"}};
             return VLIBCFileSetSection(p, "s", nullptr, h.hash, nullptr);
         },
         1},
        {"SetSectionValue", [](const char *p) { return VLIBCFileSetSectionValue(p, "s", "k", "2", "%s=%s\n"); }, 0},
        {"RemoveSection", [](const char *p) { return VLIBCFileRemoveSection(p, "s"); }, 1},
    };
}

TEST_F(RewriteTest, OwnerGroupAndModeAreKept)
{
    for (const Writer &w : Writers()) {
        SCOPED_TRACE(w.name);
        const char *path = "/etc/rw/f";
        Write(path, kWriterInput, 0640);
        ASSERT_EQ(0, chown(path, 1234, 5678));
        EXPECT_EQ(w.ok, w.write(path));
        struct stat st = StatOf(path);
        EXPECT_EQ(0640u, st.st_mode & 07777);
        EXPECT_EQ(1234u, st.st_uid);
        EXPECT_EQ(5678u, st.st_gid);
        EXPECT_NE(kWriterInput, Read(path));
        EXPECT_TRUE(TempFilesIn("/etc/rw").empty());
    }
}

TEST_F(RewriteTest, FailureLeavesTheOldFileWhole)
{
    struct Setting {
        const char *name;
        std::function<void(const std::string &dir)> prepare;
        int code;
    } settings[] = {
        {"read-only folder", [](const std::string &dir) { RemountReadOnly(dir); }, VLIBC_ERR_OPEN},
        {"full file system", [](const std::string &dir) { FillUp(dir); }, VLIBC_ERR_WRITE},
    };
    // Large enough that the new content cannot hide in a page already held.
    std::string input = kWriterInput;
    for (int i = 0; i < 200; ++i) {
        input += "pad" + std::to_string(i) + "=" + std::string(100, 'p') + "\n";
    }
    int n = 0;
    for (const Setting &s : settings) {
        for (const Writer &w : Writers()) {
            SCOPED_TRACE(std::string(s.name) + ": " + w.name);
            const std::string dir = "/mnt/fs" + std::to_string(n++);
            MountTmpfs(dir, 256 * 1024);
            const std::string path = dir + "/f";
            Write(path, input, 0640);
            s.prepare(dir);
            ClearError();
            EXPECT_EQ(-1, w.write(path.c_str()));
            EXPECT_EQ(s.code, VLIBCErrorCodeGet());
            EXPECT_EQ(input, Read(path));
            EXPECT_TRUE(TempFilesIn(dir).empty());
        }
    }
}

// A writer of many lines asks for a large buffer: what it writes stays in
// the stream, not a system call for every few kilobytes, until the commit
// puts all of it in place. Without a stream begun there is nothing to give
// a buffer to.
TEST_F(RewriteTest, ALargeBufferHoldsTheLinesUntilTheCommit)
{
    const char *path = "/etc/rw/big";
    Write(path, "old\n", 0640);
    std::string text;
    for (int i = 0; text.size() < 200 * 1024; ++i) {
        text += "line" + std::to_string(i) + "=" + std::string(40, 'v') + "\n";
    }
    {
        vlibc::Rewrite rw;
        vlibc::UniqueFile in;
        ASSERT_EQ(0, rw.OpenExisting(path, in, VLIBC_HERE));
        ASSERT_EQ(0, rw.Buffer(1 << 20, VLIBC_HERE));
        ASSERT_EQ(text.size(), std::fwrite(text.data(), 1, text.size(), rw.Out()));
        const std::vector<std::string> temps = TempFilesIn("/etc/rw");
        ASSERT_EQ(1u, temps.size());
        EXPECT_EQ(0, StatOf("/etc/rw/" + temps[0]).st_size);
        ASSERT_EQ(0, rw.Commit(VLIBC_HERE));
    }
    EXPECT_EQ(text, Read(path));
    EXPECT_EQ(0640u, StatOf(path).st_mode & 07777);
    EXPECT_TRUE(TempFilesIn("/etc/rw").empty());

    vlibc::Rewrite unbegun;
    ClearError();
    EXPECT_EQ(-1, unbegun.Buffer(1 << 20, VLIBC_HERE));
    EXPECT_EQ(VLIBC_ERR_WRITE, VLIBCErrorCodeGet());
}

// Whole-file contents the crash test writes: a fixed body and a generation.
std::string Generation(int gen)
{
    std::string text;
    for (int i = 0; i < 400; ++i) {
        text += "key" + std::to_string(i) + "=" + std::string(60, 'a' + gen % 26) + "\n";
    }
    return text + "gen=" + std::to_string(gen) + "\n";
}

// Parts of open files copied between written text land in their place;
// a part the file does not hold, or one that finds no room, fails the
// commit and leaves the old file whole, telling which side failed. A file
// the kernel cannot copy from is copied through the program.
TEST_F(RewriteTest, CopiedPartsOfAFileLandBetweenTheWrittenText)
{
    std::string source;
    for (int i = 0; source.size() < 200000; ++i) {
        source += "line " + std::to_string(i) + "\n";
    }
    Write("/etc/rw/src", source, 0644);
    const vlibc::UniqueFd in(open("/etc/rw/src", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(in);
    const auto begin = [](vlibc::Rewrite &rewrite, const char *path) {
        ASSERT_EQ(0, rewrite.BeginNew(path, 0640, getuid(), getgid(), VLIBC_HERE));
    };

    {
        vlibc::Rewrite rewrite;
        begin(rewrite, "/etc/rw/f");
        fputs("head\n", rewrite.Out());
        ASSERT_EQ(0, rewrite.CopyFrom(in.get(), 1000, 150000));
        fputs("mid", rewrite.Out());
        ASSERT_EQ(0, rewrite.CopyFrom(in.get(), 0, -1));
        fputs("tail", rewrite.Out());
        ASSERT_EQ(0, rewrite.Commit(VLIBC_HERE));
        EXPECT_EQ("head\n" + source.substr(1000, 150000) + "mid" + source + "tail", Read("/etc/rw/f"));
    }
    {
        Write("/etc/rw/f", "old\n", 0640);
        vlibc::Rewrite rewrite;
        begin(rewrite, "/etc/rw/f");
        bool readFailed = false;
        EXPECT_EQ(-1, rewrite.CopyFrom(in.get(), static_cast<off_t>(source.size()) - 10, 11, &readFailed));
        EXPECT_EQ(EIO, errno);
        EXPECT_TRUE(readFailed);
        fputs("more", rewrite.Out());
        EXPECT_EQ(-1, rewrite.Commit(VLIBC_HERE));
        EXPECT_EQ("old\n", Read("/etc/rw/f"));
        EXPECT_TRUE(TempFilesIn("/etc/rw").size() == 0);
    }
    {
        MountTmpfs("/mnt/small", 64 * 1024);
        Write("/mnt/small/f", "old\n", 0640);
        vlibc::Rewrite rewrite;
        begin(rewrite, "/mnt/small/f");
        bool readFailed = true;
        EXPECT_EQ(-1, rewrite.CopyFrom(in.get(), 0, -1, &readFailed));
        EXPECT_FALSE(readFailed);
        EXPECT_EQ(-1, rewrite.Commit(VLIBC_HERE));
        EXPECT_EQ("old\n", Read("/mnt/small/f"));
    }
    {
        const std::string cmdline = Read("/proc/self/cmdline");
        ASSERT_FALSE(cmdline.empty());
        const vlibc::UniqueFd proc(open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC));
        vlibc::Rewrite rewrite;
        begin(rewrite, "/etc/rw/f");
        ASSERT_EQ(0, rewrite.CopyFrom(proc.get(), 0, -1));
        ASSERT_EQ(0, rewrite.Commit(VLIBC_HERE));
        EXPECT_EQ(cmdline, Read("/etc/rw/f"));
    }
}

TEST_F(RewriteTest, AKilledWriterLeavesTheOldOrTheNewFile)
{
    const char *path = "/etc/crash.conf";
    Write(path, Generation(0));
    std::random_device rd;
    const unsigned seed = rd();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> delayUs(0, 4000);
    int lastGen = 0;
    for (int round = 0; round < 150; ++round) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Rewrites the whole file again and again; each rewrite changes
            // one line, each generation every line.
            for (int gen = lastGen + 1;; ++gen) {
                std::string value(60, static_cast<char>('a' + gen % 26));
                for (int i = 0; i < 400; ++i) {
                    std::string key = "key" + std::to_string(i);
                    if (VLIBCFileSetKeyValue(path, key.c_str(), value.c_str(), nullptr) != 1) {
                        _exit(2);
                    }
                }
                if (VLIBCFileSetKeyValue(path, "gen", std::to_string(gen).c_str(), nullptr) != 1) {
                    _exit(2);
                }
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(rng)));
        ASSERT_EQ(0, kill(child, SIGKILL));
        int status = 0;
        ASSERT_EQ(child, waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own: " << status;

        // The file must hold every line of the body whole, each key once and
        // in its place, and the generation line last.
        const std::string text = Read(path);
        ASSERT_FALSE(text.empty());
        ASSERT_EQ('\n', text.back());
        int lines = 0;
        for (size_t pos = 0, next; pos < text.size(); pos = next + 1, ++lines) {
            next = text.find('\n', pos);
            std::string line = text.substr(pos, next - pos);
            if (lines < 400) {
                std::string prefix = "key" + std::to_string(lines) + "=";
                ASSERT_EQ(0u, line.rfind(prefix, 0)) << "line " << lines << ": " << line;
                ASSERT_EQ(prefix.size() + 60, line.size()) << line;
            } else {
                ASSERT_EQ(0u, line.rfind("gen=", 0)) << line;
                lastGen = std::stoi(line.substr(4));
            }
        }
        ASSERT_EQ(401, lines);
        // A killed rewrite may leave its temporary file; it never replaces
        // the file and is cleared for the next round.
        for (const std::string &t : TempFilesIn("/etc")) {
            unlink(("/etc/" + t).c_str());
        }
    }
}

} // namespace

// The lasting commits that writers outside the rewrite use: what each moves or
// refuses. (That each syncs what it must is seen by the sync recorder's runs.)
TEST_F(RewriteTest, LastingCommitsMoveWhatTheyNameAndRefuseWhatIsNotThere)
{
    ASSERT_EQ(0, mkdir("/tmp/a", 0755));
    ASSERT_EQ(0, mkdir("/tmp/b", 0755));
    Write("/tmp/a/new", "fresh\n");
    Write("/tmp/b/old", "stale\n");
    vlibc::UniqueFd fd(open("/tmp/a/new", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);

    // Across folders, over an old file: the new bytes under the old name.
    EXPECT_EQ(0, vlibc::LastingRename(fd.get(), "/tmp/a/new", "/tmp/b/old"));
    EXPECT_EQ("fresh\n", Read("/tmp/b/old"));
    EXPECT_FALSE(Appliance::Exists("/tmp/a/new"));

    errno = 0;
    EXPECT_EQ(-1, vlibc::LastingRename(-1, "/tmp/a/new", "/tmp/b/other"));
    EXPECT_EQ(ENOENT, errno);
    EXPECT_FALSE(Appliance::Exists("/tmp/b/other"));

    EXPECT_EQ(0, vlibc::LastingNewFile(fd.get(), "/tmp/b/old"));
    errno = 0;
    EXPECT_EQ(-1, vlibc::LastingNewFile(-1, "/tmp/b/old"));
    EXPECT_EQ(EINVAL, errno);

    // A FIFO in the folder is never opened; a folder's own path is synced in
    // its parent.
    ASSERT_EQ(0, mkfifo("/tmp/b/fifo", 0600));
    EXPECT_EQ(0, vlibc::SyncFolderOf("/tmp/b/fifo"));
    EXPECT_EQ(0, vlibc::SyncFolderOf("/tmp/b"));
    EXPECT_EQ(0, vlibc::SyncFileSystemOf("/tmp/b/fifo"));
    // A name not made yet is synced through its folder; no folder, no sync.
    EXPECT_EQ(0, vlibc::SyncFileSystemOf("/tmp/b/not-yet"));
    errno = 0;
    EXPECT_EQ(-1, vlibc::SyncFileSystemOf("/tmp/gone/not-yet"));
    EXPECT_EQ(ENOENT, errno);
    errno = 0;
    EXPECT_EQ(-1, vlibc::SyncFolderOf("/tmp/gone/x"));
    EXPECT_EQ(ENOENT, errno);
}

namespace {

using vexasim::SyncCalls;

// The calls of one commit of `path`: its data synced under the temporary
// name, then the rename over `path`, then the folder synced. "" when so, else
// what is missing.
std::string CommitOrder(const SyncCalls &calls, const std::string &path, const std::string &folder)
{
    const int renamed = calls.FindRenameTo(path);
    if (renamed < 0) {
        return "no rename to " + path;
    }
    const std::string temp = calls.Calls()[static_cast<size_t>(renamed)].path;
    const int data = calls.Find('F', temp);
    if (data < 0 || data > renamed) {
        return "the data of " + temp + " is not synced before its rename";
    }
    if (calls.Find('F', folder, false, renamed + 1) < 0) {
        return "the folder " + folder + " is not synced after the rename";
    }
    return "";
}

// Every writer of key-value, section and line files: the new file's data is
// on the disk before it takes the name, and the name once its folder is
// synced, for an existing file and for one the writer makes. A rewrite
// without either sync fails here.
TEST_F(RewriteTest, EveryWriterSyncsTheDataBeforeTheRenameAndTheFolderAfterIt)
{
    for (const bool exists : {true, false}) {
        for (const Writer &w : Writers()) {
            SCOPED_TRACE(std::string(w.name) + (exists ? "" : ", new file"));
            const char *path = "/etc/rw/f";
            if (exists) {
                Write(path, kWriterInput);
            } else {
                Appliance::MakeDirs("/etc/rw");
                unlink(path);
            }
            SyncCalls calls;
            const int result = w.write(path);
            if (!exists && result <= 0) {
                continue; // a writer that makes no file for what it does not find
            }
            EXPECT_EQ("", CommitOrder(calls, path, "/etc/rw")) << calls.Text();
        }
    }
}

TEST_F(RewriteTest, ACommitSyncsTheDataBeforeTheRenameAndTheFolderAfterIt)
{
    Appliance::MakeDirs("/etc/rw");
    SyncCalls calls;
    vlibc::Rewrite rewrite;
    ASSERT_EQ(0, rewrite.BeginNew("/etc/rw/new", 0644, 0, 0, VLIBC_HERE));
    fputs("text\n", rewrite.Out());
    ASSERT_EQ(0, rewrite.Commit(VLIBC_HERE));
    EXPECT_EQ("", CommitOrder(calls, "/etc/rw/new", "/etc/rw")) << calls.Text();
    EXPECT_EQ(2, calls.Count('F')) << calls.Text();
    EXPECT_EQ("text\n", Read("/etc/rw/new"));
}

// A writer that syncs the data itself, to tell a failed sync from a failed
// rename, syncs it once: the commit then renames and syncs the folder. What
// is written after that sync is synced by the commit.
TEST_F(RewriteTest, ASyncBeforeTheCommitServesAsItsDataSync)
{
    Appliance::MakeDirs("/etc/rw");
    for (const bool more : {false, true}) {
        SCOPED_TRACE(more ? "written after the sync" : "nothing after the sync");
        const char *path = "/etc/rw/synced";
        unlink(path);
        SyncCalls calls;
        vlibc::Rewrite rewrite;
        ASSERT_EQ(0, rewrite.BeginNew(path, 0640, getuid(), getgid(), VLIBC_HERE));
        fputs("one\n", rewrite.Out());
        ASSERT_EQ(0, rewrite.Sync(VLIBC_HERE));
        if (more) {
            fputs("two\n", rewrite.Out());
        }
        ASSERT_EQ(0, rewrite.Commit(VLIBC_HERE));
        EXPECT_EQ("", CommitOrder(calls, path, "/etc/rw")) << calls.Text();
        const int renamed = calls.FindRenameTo(path);
        const std::string temp = calls.Calls()[static_cast<size_t>(renamed)].path;
        int dataSyncs = 0;
        for (const vexasim::SyncCall &c : calls.Calls()) {
            dataSyncs += c.kind == 'F' && c.path == temp;
        }
        EXPECT_EQ(more ? 2 : 1, dataSyncs) << calls.Text();
        EXPECT_EQ(more ? "one\ntwo\n" : "one\n", Read(path));
        struct stat st;
        ASSERT_EQ(0, stat(path, &st));
        EXPECT_EQ(0640u, st.st_mode & 07777);
    }
}

// A copy made lasting with others at a barrier syncs nothing of its own: it
// only takes its name, whole, and the caller's one sync of the file system
// makes it last.
TEST_F(RewriteTest, ACopyForABarrierOnlyTakesItsName)
{
    Appliance::MakeDirs("/etc/rw");
    Write("/etc/rw/source", "bytes\n");
    SyncCalls calls;
    ASSERT_EQ(0, vlibc::CopyFile("/etc/rw/source", "/etc/rw/copy", vlibc::CopyMode::Plain, VLIBC_HERE,
                                 vlibc::Lasting::AtBarrier));
    EXPECT_EQ(0, calls.Count('F')) << calls.Text();
    EXPECT_EQ(0, calls.Count('S')) << calls.Text();
    EXPECT_GE(calls.FindRenameTo("/etc/rw/copy"), 0) << calls.Text();
    EXPECT_EQ("bytes\n", Read("/etc/rw/copy"));
}

// The commits for writers outside the rewrite, and what each syncs in which
// order: the data, the rename, the folders it changed; a new file's data and
// folder; one sync of the file system at a barrier, no file synced on its own.
TEST_F(RewriteTest, LastingCommitsSyncTheDataThenTheNameAndTheBarrierOnce)
{
    Appliance::MakeDirs("/etc/a");
    Appliance::MakeDirs("/etc/b");
    Write("/etc/a/new", "fresh\n");
    vlibc::UniqueFd fd(open("/etc/a/new", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    {
        SyncCalls calls;
        ASSERT_EQ(0, vlibc::LastingRename(fd.get(), "/etc/a/new", "/etc/b/old"));
        const int renamed = calls.FindRenameTo("/etc/b/old");
        ASSERT_GE(renamed, 0) << calls.Text();
        const int data = calls.Find('F', "/etc/a/new");
        EXPECT_TRUE(data >= 0 && data < renamed) << calls.Text();
        EXPECT_GT(calls.Find('F', "/etc/b", false, renamed), renamed) << calls.Text();
        EXPECT_GT(calls.Find('F', "/etc/a", false, renamed), renamed) << calls.Text();
    }
    {
        SyncCalls calls;
        ASSERT_EQ(0, vlibc::LastingRename(-1, "/etc/b/old", "/etc/b/other"));
        EXPECT_EQ(1, calls.Count('F')) << calls.Text();
        EXPECT_GT(calls.Find('F', "/etc/b"), calls.FindRenameTo("/etc/b/other")) << calls.Text();
    }
    {
        SyncCalls calls;
        ASSERT_EQ(0, vlibc::LastingNewFile(fd.get(), "/etc/b/other"));
        const int data = calls.Find('F', "/etc/b/other");
        EXPECT_GE(data, 0) << calls.Text();
        EXPECT_GT(calls.Find('F', "/etc/b"), data) << calls.Text();
    }
    {
        SyncCalls calls;
        ASSERT_EQ(0, vlibc::SyncFileSystemOf("/etc/b/other"));
        EXPECT_EQ(1, calls.Count('S')) << calls.Text();
        EXPECT_EQ(0, calls.Count('F')) << calls.Text();
    }
}

// A file moved as mv -f does it lasts under its new name: the data synced
// before the rename, the folders after it.
TEST_F(RewriteTest, AMovedFileIsSyncedBeforeItsRenameAndItsFoldersAfter)
{
    Appliance::MakeDirs("/etc/a");
    Appliance::MakeDirs("/etc/b");
    Write("/etc/a/conf", "k=1\n");
    SyncCalls calls;
    ASSERT_EQ(0, vlibc::MoveFile("/etc/a/conf", "/etc/b", VLIBC_HERE));
    const int renamed = calls.FindRenameTo("/etc/b/conf");
    ASSERT_GE(renamed, 0) << calls.Text();
    const int data = calls.Find('F', "/etc/a/conf");
    EXPECT_TRUE(data >= 0 && data < renamed) << calls.Text();
    EXPECT_GT(calls.Find('F', "/etc/b", false, renamed), renamed) << calls.Text();
    EXPECT_EQ("k=1\n", Read("/etc/b/conf"));
}

// Each folder MakeDirs makes is synced in the folder above it, so that what
// is then put in it does not go with it; folders already there cost nothing.
TEST_F(RewriteTest, EachFolderMadeIsSyncedInItsParent)
{
    Appliance::MakeDirs("/etc/m");
    {
        SyncCalls calls;
        ASSERT_EQ(0, vlibc::MakeDirs("/etc/m/a/b", VLIBC_HERE));
        EXPECT_GE(calls.Find('F', "/etc/m"), 0) << calls.Text();
        EXPECT_GE(calls.Find('F', "/etc/m/a"), 0) << calls.Text();
    }
    SyncCalls calls;
    ASSERT_EQ(0, vlibc::MakeDirs("/etc/m/a/b", VLIBC_HERE));
    EXPECT_EQ(0, calls.Count('F')) << calls.Text();
}

// The update log made by its first line is synced with its folder, else the
// line would go with the name; a later line syncs the log alone.
TEST_F(RewriteTest, TheUpdateLogMadeByItsFirstLineIsSyncedWithItsFolder)
{
    Appliance::MakeDirs("/var/log");
    unlink("/var/log/update.log");
    {
        SyncCalls calls;
        ASSERT_EQ(0, VLIBCErrorLogSet("/var/log/update.log", "one"));
        const int data = calls.Find('F', "/var/log/update.log");
        EXPECT_GE(data, 0) << calls.Text();
        EXPECT_GT(calls.Find('F', "/var/log"), data) << calls.Text();
    }
    {
        SyncCalls calls;
        ASSERT_EQ(0, VLIBCErrorLogSet("/var/log/update.log", "two"));
        EXPECT_EQ(1, calls.Count('F')) << calls.Text();
        EXPECT_GE(calls.Find('F', "/var/log/update.log"), 0) << calls.Text();
    }
    unlink("/var/log/reset.log");
    SyncCalls calls;
    ASSERT_EQ(0, VLIBCErrorLogReset("/var/log/reset.log"));
    EXPECT_GT(calls.Find('F', "/var/log"), calls.Find('F', "/var/log/reset.log")) << calls.Text();
    EXPECT_EQ("one\ntwo\n", Read("/var/log/update.log"));
}

} // namespace
