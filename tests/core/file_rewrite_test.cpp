// The rewrite of an existing file, shared by every writer of key-value,
// section and line files: owner, group and mode kept, no temporary file left,
// the old file whole when the rewrite fails, and either the old or the new
// file after a crash at any moment.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "file_fixture.h"
#include "vlibc/file.h"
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
