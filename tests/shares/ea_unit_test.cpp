// The paths of the @eaDir store and of the AppleDouble companions: the
// forms, the short names of flat streams and the buffer bounds.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "unit_log.h"
#include "vexa/ea.h"
#include "vlibc/error_state.h"

namespace {

// Turns a path build into one comparable string. A refusal gives "<failed>", and the 4096-byte
// buffer is large enough that no row of the table below fails for lack of room. The text is copied
// into the returned string before the buffer goes.
std::string StreamPath(int form, const std::string &path, const char *stream)
{
    char buf[4096];
    VLIBCErrorCodeSet(0);
    return VEXAEAPath(form, path.c_str(), stream, buf, sizeof(buf), VEXA_EA_STORE_EADIR) == 0 ? buf : "<failed>";
}

TEST(EaPath, StreamFormsOfFilesAndFolders)
{
    // Flat names over 242 bytes are cut and get a tag taken from the bytes from index 241 on. For
    // 250 b these are nine b: 9 * 98 = 882, and 882 mod 60 = 42 gives '['. For 296 a and ".jpg"
    // they are 55 a and the extension: 5335 + 367 = 5702, and 5702 mod 60 = 2 gives '3'. The
    // extension stays behind the tag, so 237 + 1 + 4 is again 242.
    struct Case {
        const char *name;
        int form;
        std::string path;
        const char *stream;
        std::string expect;
    } cases[] = {
        {.name = "folder form",
         .form = 0,
         .path = "/volume1/photo",
         .stream = "VEXA@.fileindexdb",
         .expect = "/volume1/@eaDir/photo/VEXA@.fileindexdb"},
        {.name = "trailing slash",
         .form = 0,
         .path = "/volume1/photo/",
         .stream = "VEXA@.fileindexdb",
         .expect = "/volume1/@eaDir/photo/VEXA@.fileindexdb"},
        {.name = "flat form",
         .form = 1,
         .path = "/volume1/photo/a.jpg",
         .stream = "x",
         .expect = "/volume1/photo/@eaDir/a.jpg@x"},
        {.name = "other form",
         .form = 5,
         .path = "/volume1/photo/a.jpg",
         .stream = "x",
         .expect = "/volume1/photo/@eaDir/x"},
        {.name = "no slash", .form = 0, .path = "photo", .stream = "s", .expect = "@eaDir/photo/s"},
        {.name = "296 a and .jpg",
         .form = 1,
         .path = "/v/" + std::string(296, 'a') + ".jpg",
         .stream = "s",
         .expect = "/v/@eaDir/" + std::string(237, 'a') + "3.jpg@s"},
        {.name = "250 b",
         .form = 1,
         .path = "/v/" + std::string(250, 'b'),
         .stream = "s",
         .expect = "/v/@eaDir/" + std::string(241, 'b') + "[@s"},
        {.name = "exactly 242",
         .form = 1,
         .path = "/v/" + std::string(242, 'c'),
         .stream = "s",
         .expect = "/v/@eaDir/" + std::string(242, 'c') + "@s"},
        // A dot further back than the last six bytes is no extension: the
        // tag of 9 b and ".abcdef" (sum 1525, index 25) ends the name.
        {.name = "dot too far back",
         .form = 1,
         .path = "/v/" + std::string(250, 'b') + ".abcdef",
         .stream = "s",
         .expect = "/v/@eaDir/" + std::string(241, 'b') + "p@s"},
        {.name = "folder form does not cut",
         .form = 0,
         .path = "/v/" + std::string(250, 'b'),
         .stream = "s",
         .expect = "/v/@eaDir/" + std::string(250, 'b') + "/s"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = StreamPath(c.form, c.path, c.stream);
        EXPECT_EQ(c.expect, got);
        if (c.form == 1 && c.expect != "<failed>") {
            // Takes the last path component, which in the flat form is the file name, '@' and the
            // stream name.
            const std::string flat = got.substr(got.rfind('/') + 1);
            // The 2 is the '@' and a stream name of one character. A flat row with a longer stream
            // name would need another number here.
            EXPECT_LE(flat.size() - 2, static_cast<std::size_t>(VEXA_EA_SHORT_NAME_MAX));
        }
    }
}

TEST(EaPath, ANameWithNegativeBytesStillGetsATag)
{
    // 59 bytes 0xE9 after byte 241: the sum is negative.
    const std::string name = std::string(242, 'd') + std::string(59, '\xE9');
    // The name has 301 bytes, so it must be cut.
    const std::string got = StreamPath(1, "/v/" + name, "s");
    // An assert is needed here: "<failed>" has 8 characters, and substr(10) on it would throw.
    ASSERT_NE("<failed>", got);
    // Skips "/v/" with 3 characters and "@eaDir/" with 7.
    const std::string flat = got.substr(3 + 7);
    // 241 kept bytes and the tag make 242, followed by "@s".
    ASSERT_EQ(242u + 2, flat.size()) << got;
    // sum = (0x64 + 59 * -23) = -1257; -1257 mod 60 = 3 (after adding 60): '4'.
    EXPECT_EQ('4', flat[241]);
    // The sum relies on signed bytes, where 0xE9 is -23. Read as 233 they would give 13847, and
    // 13847 mod 60 = 47 is another index than 3.
    EXPECT_EQ(std::string(241, 'd'), flat.substr(0, 241));
}

TEST(EaPath, DirAndAppleDoublePaths)
{
    char buf[64];
    // With 0 the result is the folder belonging to the path itself; with 1 it is the @eaDir folder
    // that lies beside it.
    ASSERT_EQ(0, VEXAEADirPath(0, "photo", buf, sizeof(buf)));
    EXPECT_STREQ("@eaDir/photo", buf);
    ASSERT_EQ(0, VEXAEADirPath(1, "photo", buf, sizeof(buf)));
    EXPECT_STREQ("@eaDir", buf);
    // The trailing slash does not count as an empty last component: the store is still the one
    // next to a.jpg.
    ASSERT_EQ(0, VEXAEADirPath(1, "/volume1/photo/a.jpg/", buf, sizeof(buf)));
    EXPECT_STREQ("/volume1/photo/@eaDir", buf);
    // The AppleDouble store has one companion per file, so the stream name does not show up in the
    // path.
    ASSERT_EQ(0, VEXAEAPath(0, "/volume1/photo/a.jpg", "ignored", buf, sizeof(buf), VEXA_EA_STORE_APPLEDOUBLE));
    EXPECT_STREQ("/volume1/photo/._a.jpg", buf);
    ASSERT_EQ(0, VEXAEAAdPath("a.jpg", buf, sizeof(buf)));
    EXPECT_STREQ("._a.jpg", buf);
}

TEST(EaPath, RefusalsAndTheirCodes)
{
    // The buffer and both names are static so that the lambdas can use them without a capture; a
    // capturing lambda would not convert to the plain function pointer in Case.
    static char big[4096];
    // "._" and 254 characters make 256, one more than the 255 bytes Linux file systems commonly
    // allow for a name.
    static const std::string longName = "/v/" + std::string(254, 'n');
    // The path has 4089 characters. With "@eaDir/" and "/s" added it would reach 4098, more than
    // the 4096 bytes of the buffer.
    static const std::string longPath = "/" + std::string(4088, 'p');
    struct Case {
        const char *name;
        int (*call)();
        int code;
    } cases[] = {
        {.name = "NULL stream",
         .call = [] { return VEXAEAPath(0, "/a/b", nullptr, big, 10, 0); },
         .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "bad store",
         .call = [] { return VEXAEAPath(0, "/a/b", "s", big, 10, 2); },
         .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "empty path", .call = [] { return EaPathBuild(0, "", "s", big, 10); }, .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "dir NULL buffer",
         .call = [] { return VEXAEADirPath(0, "/a", nullptr, 10); },
         .code = VLIBC_ERR_BAD_ARGUMENT},
        {.name = "AppleDouble name of 254",
         .call = [] { return VEXAEAAdPath(longName.c_str(), big, sizeof(big)); },
         .code = VEXA_ERR_EA_TOO_LONG},
        {.name = "AppleDouble zero size",
         .call = [] { return VEXAEAAdPath("/v/a", big, 0); },
         .code = VLIBC_ERR_BAD_ARGUMENT},
        // A cut companion path would name another file.
        {.name = "AppleDouble too small",
         .call = [] { return VEXAEAAdPath("/v/a", big, 6); },
         .code = VEXA_ERR_EA_TOO_LONG},
        {.name = "path of 4089",
         .call = [] { return EaPathBuild(0, longPath.c_str(), "s", big, sizeof(big)); },
         .code = VEXA_ERR_EA_TOO_LONG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the code of the previous row, as several rows expect the same one.
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(-1, c.call());
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
    }
}

TEST(EaPath, ABufferOneByteShortIsRefusedAndNotWrittenPast)
{
    // "/volume1/@eaDir/photo/s" is 23 bytes and its NUL.
    for (int size : {24, 23}) {
        // The array is larger than either size passed on, so the bytes behind the stated size can
        // act as guards.
        char buf[32];
        std::memset(buf, 'Z', sizeof(buf));
        VLIBCErrorCodeSet(0);
        errno = 0;
        const int rc = VEXAEAPath(0, "/volume1/photo", "s", buf, size, 0);
        if (size == 24) {
            EXPECT_EQ(0, rc);
            EXPECT_STREQ("/volume1/@eaDir/photo/s", buf);
        } else {
            EXPECT_EQ(-1, rc);
            EXPECT_EQ(VEXA_ERR_EA_TOO_LONG, VLIBCErrorCodeGet());
            // This refusal is reported twice, in the library's error code and in errno, and
            // callers may look at either.
            EXPECT_EQ(ENAMETOOLONG, errno);
        }
        // Checks the guard bytes after success and refusal alike: 8 of them for size 24 and 9 for
        // size 23.
        for (int i = size; i < static_cast<int>(sizeof(buf)); ++i) {
            EXPECT_EQ('Z', buf[i]) << "byte " << i << " of a buffer of " << size;
        }
    }
}

} // namespace
