// Base64 encoders and decoder.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "vlibc/base64.h"
#include "vlibc/error_state.h"

namespace {

// The source goes in by length, so embedded NULs reach the encoder, while the result is read up to
// its terminator. A return of 1 is expected even where the capacity cuts the output short: the
// encoder then writes the whole groups that fit, and the rows compare the shortened text.
std::string Encode(const std::string &src, int cap = 64, int stopAtNul = 0)
{
    std::string dst(static_cast<size_t>(cap), 'x');
    EXPECT_EQ(1, VEXAEncodingBase64Encode(src.data(), static_cast<int>(src.size()), dst.data(), cap, 0, stopAtNul));
    return dst.substr(0, std::strlen(dst.c_str()));
}

struct Decoded {
    int result;
    std::string bytes;
};

// The length variable goes in as the capacity and comes out as the number of bytes written.
// Cutting by that number, not at a NUL, keeps zero bytes in the result. The bytes are returned
// after a failure too, because the edge cases check what was decoded before the stop.
Decoded Decode(const std::string &text, int cap = 64)
{
    std::string dst(static_cast<size_t>(cap), '\0');
    int n = cap;
    const int rc = VEXAEncodingBase64Decode(text.data(), static_cast<int>(text.size()), dst.data(), &n);
    return {rc, dst.substr(0, static_cast<size_t>(n))};
}

TEST(Base64Test, Rfc4648VectorsBothWays)
{
    const struct {
        const char *plain;
        const char *encoded;
    } vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto &v : vectors) {
        SCOPED_TRACE(v.plain);
        EXPECT_EQ(v.encoded, Encode(v.plain));
        const Decoded d = Decode(v.encoded);
        EXPECT_EQ(1, d.result);
        EXPECT_EQ(v.plain, d.bytes);
    }
}

TEST(Base64Test, EveryByteValueRoundTrips)
{
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<char>(i));
    }
    const std::string text = Encode(all, 400);
    // 256 bytes are 85 full groups and one byte over, so 86 groups of 4 characters.
    EXPECT_EQ(344u, text.size());
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    const Decoded d = Decode(text, 300);
    EXPECT_EQ(1, d.result);
    EXPECT_EQ(all, d.bytes);
}

TEST(Base64Test, EncoderEdges)
{
    // Sources with a NUL are built with an explicit length, as a plain literal would end at it.
    // The stop option looks at the start of a group: "abc\0d" ends after "abc", while the NUL in
    // "a\0b" is encoded. Output grows by whole groups and always keeps room for the terminator, so
    // capacity 5 holds one group, 9 holds two and 4 holds none.
    const struct {
        const char *name;
        std::string src;
        int cap;
        int stopAtNul;
        const char *expected;
    } cases[] = {
        {"stop at NUL keeps only the first group", std::string("abc\0d", 5), 64, 1, "YWJj"},
        {"NUL inside a group is encoded", std::string("a\0b", 3), 64, 1, "YQBi"},
        {"without stop the NUL group is encoded", std::string("abc\0d", 5), 64, 0, "YWJjAGQ="},
        {"four characters and the NUL need 5", "abc", 4, 0, ""},
        {"exactly room for one group", "abcdef", 5, 0, "YWJj"},
        {"room for both groups", "abcdef", 9, 0, "YWJjZGVm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, Encode(c.src, c.cap, c.stopAtNul));
    }
    char dst[8];
    EXPECT_EQ(0, VEXAEncodingBase64Encode(nullptr, 3, dst, 8, 0, 0));
    EXPECT_EQ(0, VEXAEncodingBase64Encode("abc", 3, nullptr, 8, 0, 0));
    EXPECT_EQ('A', VEXAEncodingBase64Char(64));
    EXPECT_EQ('/', VEXAEncodingBase64Char(63));
}

TEST(Base64Test, DecoderEdges)
{
    // A result of 0 does not mean empty output: the bytes decoded before the stop remain and are
    // counted. "QUJDREVG" stands for the six bytes "ABCDEF"; with room for 4 it gives "ABCD",
    // filling the buffer without a terminator. In "QUJDQ" the last character carries 6 bits, too
    // few for a byte, so only "ABC" comes out.
    const struct {
        const char *name;
        const char *text;
        int cap;
        int result;
        const char *bytes;
    } cases[] = {
        {"padded last group", "QQ==", 64, 1, "A"},
        {"same characters unpadded", "QQ", 64, 0, "A"},
        {"three characters unpadded", "QUI", 64, 0, "AB"},
        {"one padding character", "QUI=", 64, 1, "AB"},
        {"padding only in the last group", "QQ==QQ==", 64, 0, "A"},
        {"single padding before the end", "QUI=QUJD", 64, 0, "AB"},
        {"third '=' needs a fourth", "QQ=A", 64, 0, "A"},
        {"bad character stops", "QUJD!UJD", 64, 0, "ABC"},
        {"a lone character is left over", "QUJDQ", 64, 0, "ABC"},
        {"destination full", "QUJDREVG", 4, 0, "ABCD"},
        {"empty text", "", 64, 1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = Decode(c.text, c.cap);
        EXPECT_EQ(c.result, d.result);
        EXPECT_EQ(c.bytes, d.bytes);
    }
}

TEST(Base64Test, StaticBufferRefusesWhatItCannotHold)
{
    // 2301 bytes need 3068 characters and the NUL, the most the 3072-byte
    // buffer takes; one byte more needs another group.
    std::string fits(2301, '\0');
    for (size_t i = 0; i < fits.size(); ++i) {
        // The pattern runs through every byte value, zeros included, so the encoder has to go by
        // the length and cannot stop at a NUL.
        fits[i] = static_cast<char>(i * 31 + 7);
    }
    const char *text = VEXAEncodingBase64EncodeBuf(fits.data(), static_cast<int>(fits.size()));
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(3068u, std::strlen(text));
    // Decoded before the next encoder call, because the text lies in the encoder's own buffer and
    // a later call may overwrite it.
    const Decoded d = Decode(text, 4000);
    EXPECT_EQ(1, d.result);
    EXPECT_EQ(fits, d.bytes);

    // 2302 bytes need 768 groups, which is 3072 characters, and leave no place for the NUL. The
    // call refuses the whole input and does not return a shortened text.
    const std::string tooLong(2302, 'a');
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(nullptr, VEXAEncodingBase64EncodeBuf(tooLong.data(), static_cast<int>(tooLong.size())));
    EXPECT_EQ(VLIBC_ERR_BUFFER_TOO_SMALL, VLIBCErrorCodeGet());

    // Text that ends at its NUL is measured only up to it.
    std::string longBuffer(5000, '\0');
    std::memcpy(longBuffer.data(), "foobar", 6);
    // The length passed is 5000, well past the 2301-byte limit, yet only the 6 bytes before the
    // NUL count.
    ASSERT_NE(nullptr, VEXAEncodingBase64EncodeStr(longBuffer.data(), static_cast<int>(longBuffer.size())));
    EXPECT_STREQ("Zm9vYmFy", VEXAEncodingBase64EncodeStr(longBuffer.data(), static_cast<int>(longBuffer.size())));
    EXPECT_EQ(nullptr, VEXAEncodingBase64EncodeStatic(nullptr, 3, 0));
}

} // namespace
