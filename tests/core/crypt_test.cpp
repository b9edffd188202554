// The password scrambler and its Base64 form.
#include <cstring>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "vlibc/base64.h"
#include "vlibc/error_state.h"
#include "vlibc/scrambler.h"

namespace {

using CryptTest = vexasim::ApplianceTest;

// Passes n bytes through VEXABufCrypt with room for n + 1 and returns the n bytes that come back.
// The spare byte starts as 'x', so finding a NUL there proves that the call wrote it; it also
// gives an empty source a buffer of one byte. The capacity variable goes in as 4 for "abc" and
// must come out as 3, the length. The scrambler is its own inverse, so the tests use this one
// helper in both directions.
std::string Scramble(const std::string &src)
{
    std::string dst(src.size() + 1, 'x');
    int cap = static_cast<int>(dst.size());
    EXPECT_EQ(0, VEXABufCrypt(src.data(), static_cast<int>(src.size()), dst.data(), &cap));
    EXPECT_EQ(static_cast<int>(src.size()), cap);
    EXPECT_EQ('\0', dst[src.size()]); // the capacity beyond the length is zeroed
    return dst.substr(0, src.size());
}

// The returned pointer must be the caller's buffer itself, not merely equal text. A null result
// fails that check and is then turned into "<null>", which no real result can match, since '<' is
// not a Base64 character.
std::string Encrypt(const std::string &plain, int cap = 256)
{
    std::string out(static_cast<size_t>(cap), 'x');
    const char *rc = VLIBCryptSzEncrypt(plain.c_str(), out.data(), cap);
    EXPECT_EQ(out.data(), rc);
    return rc ? std::string(rc) : std::string("<null>");
}

// Unlike Encrypt, this does not demand success: the test that decrypts under another key only asks
// for something other than the plain text, and "<null>" answers that as well as wrong text does.
std::string Decrypt(const std::string &text, int cap = 256)
{
    std::string out(static_cast<size_t>(cap), 'x');
    const char *rc = VLIBCryptSzDecrypt(text.c_str(), out.data(), cap);
    return rc ? std::string(rc) : std::string("<null>");
}

TEST_F(CryptTest, EveryByteValueChangesAndComesBack)
{
    // One-byte strings exercise position 0 alone; later positions are left to the test of all
    // lengths. The int counter lets the loop end, as an unsigned char would wrap from 255 to 0.
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        const std::string one(1, static_cast<char>(c));
        const std::string once = Scramble(one);
        EXPECT_NE(one, once);
        EXPECT_EQ(one, Scramble(once));
    }
}

TEST_F(CryptTest, OwnInverseForEveryLengthUpTo600)
{
    // Positions 0 to 255, 256 to 511 and 512 to 599 lie on either side of both turns, so 600 is
    // the least round length that covers a stretch after the second one.
    for (size_t len = 0; len <= 600; ++len) {
        SCOPED_TRACE(len);
        std::string src(len, '\0');
        for (size_t i = 0; i < len; ++i) {
            // 131 is odd, so any 256 neighbouring positions take every byte value once, and adding
            // the length shifts the pattern from one round to the next. With length 3 the bytes
            // are 3, 134 and 9 (265 & 0xFF).
            src[i] = static_cast<char>((i * 131 + len) & 0xFF);
        }
        const std::string once = Scramble(src);
        ASSERT_EQ(len, once.size());
        for (size_t i = 0; i < len; ++i) {
            // ASSERT ends the test at the first byte that maps to itself; the loops visit 180300
            // bytes, and EXPECT could report each of them.
            ASSERT_NE(src[i], once[i]) << "byte " << i;
        }
        ASSERT_EQ(src, Scramble(once));
    }
}

TEST_F(CryptTest, RotorTurnsWithThePosition)
{
    // The same byte at every position of 600 must not give one repeated
    // byte: the rotor steps per byte and turns after 256.
    const std::string same(600, 'a');
    const std::string once = Scramble(same);
    // If the substitution depended only on the position modulo 256, equal input would make these
    // two blocks equal.
    EXPECT_NE(once.substr(0, 256), once.substr(256, 256));
    EXPECT_NE(std::string::npos, once.find_first_not_of(once[0]));
}

std::string Hex(const std::string &bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        // The cast comes before the shift because char may be signed: a byte such as 0xf8 would
        // otherwise be negative and index outside the digits. Here it gives 15 and 8, hence "f8".
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

// Values stored by earlier runs must stay readable whatever their length:
// the bytes before the reflector's first turn, about its first and its
// second turn and after them are fixed for the built-in key.
TEST_F(CryptTest, ScrambledBytesAreFixedAcrossTheTurns)
{
    std::string src(600, '\0');
    for (size_t i = 0; i < src.size(); ++i) {
        // The values wrap at 256, so position 37 holds 262 - 256 = 6. The hex strings below belong
        // to exactly this input and change with it.
        src[i] = static_cast<char>(i * 7 + 3);
    }
    const std::string once = Scramble(src);
    EXPECT_EQ("f87d6b44082cbfa4", Hex(once.substr(0, 8)));
    // Bytes 252 to 259 straddle the turn at 256, as 508 to 515 below straddle the one at 512. The
    // last window, 592 to 599, ends the buffer.
    EXPECT_EQ("da9c923f1e727a16", Hex(once.substr(252, 8)));
    EXPECT_EQ("b9fd8f385ee2be6d", Hex(once.substr(508, 8)));
    EXPECT_EQ("e310f794e601f246", Hex(once.substr(592, 8)));
}

TEST_F(CryptTest, ScramblerArgumentFailures)
{
    char dst[8];
    int cap = 8;
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(-1, VEXABufCrypt(nullptr, 3, dst, &cap));
    EXPECT_TRUE(app.Logged("VEXABufCrypt("));
    EXPECT_TRUE(app.Logged("): wrong parameters"));
    cap = 2;
    EXPECT_EQ(-1, VEXABufCrypt("abc", 3, dst, &cap));
    EXPECT_TRUE(app.Logged("): iLen is not enough!!"));
    // A refused call leaves the capacity as it was given; only success replaces it with the
    // length.
    EXPECT_EQ(2, cap);
}

TEST_F(CryptTest, EncryptedTextIsFixedForTheBuiltInKey)
{
    // Texts scrambled by earlier runs must stay readable: the built-in key
    // material and the machine are part of the stored format.
    const struct {
        const char *plain;
        const char *text;
    } golden[] = {
        {"admin", "4squ/ss="},
        {"Passw0rd!", "YKTYhLF4sfCV"},
    };
    // Both directions are compared with stored text, since a changed machine could still undo its
    // own output. The 5 bytes of "admin" make 8 characters with one '=', the 9 of "Passw0rd!" make
    // 12 without padding.
    for (const auto &g : golden) {
        SCOPED_TRACE(g.plain);
        EXPECT_EQ(g.text, Encrypt(g.plain));
        EXPECT_EQ(g.plain, Decrypt(g.text));
    }
    EXPECT_EQ("", Encrypt(""));
    EXPECT_EQ("", Decrypt(""));
}

TEST_F(CryptTest, CapacitiesOfTheStringForms)
{
    const struct {
        const char *name;
        bool encrypt;
        const char *text;
        int cap;
        bool ok;
        int code;
    } cases[] = {
        {"4 characters need 9", true, "abcd", 9, true, 0},
        {"8 is too small", true, "abcd", 8, false, VLIBC_ERR_BUFFER_TOO_SMALL},
        {"3 characters need 5", true, "abc", 5, true, 0},
        {"empty text needs 1", true, "", 1, true, 0},
        {"4 Base64 characters need 4", false, "YWJj", 4, true, 0},
        {"3 is too small", false, "YWJj", 3, false, VLIBC_ERR_BUFFER_TOO_SMALL},
        {"not Base64", false, "YW!j", 16, false, VLIBC_ERR_BAD_FORMAT},
        {"not whole groups", false, "YWJjZ", 16, false, VLIBC_ERR_BAD_FORMAT},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> out(static_cast<size_t>(c.cap) + 1, 'x');
        // Cleared for each row, so a failure code from the row before cannot stand in for this
        // one, and the successful rows prove that they record nothing.
        VLIBCErrorCodeSet(0);
        const char *rc =
            c.encrypt ? VLIBCryptSzEncrypt(c.text, out.data(), c.cap) : VLIBCryptSzDecrypt(c.text, out.data(), c.cap);
        EXPECT_EQ(c.ok, rc != nullptr);
        EXPECT_EQ(c.code, VLIBCErrorCodeGet());
    }
}

TEST_F(CryptTest, StringFormsRefuseNull)
{
    char out[16];
    VLIBCErrorCodeSet(0);
    EXPECT_EQ(nullptr, VLIBCryptSzEncrypt(nullptr, out, 16));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    // The log text is matched to the letter, spelling included, so rewording it in the library
    // means changing it here too.
    EXPECT_TRUE(app.Logged("Invaild Argument (((void *)0) != szPlain)=[0]"));
    EXPECT_EQ(nullptr, VLIBCryptSzEncrypt("a", nullptr, 16));
    EXPECT_TRUE(app.Logged("Invaild Argument (NULL != szEncrypted)=[0]"));
    EXPECT_EQ(nullptr, VLIBCryptSzDecrypt(nullptr, out, 16));
    EXPECT_EQ(nullptr, VLIBCryptSzDecrypt("YQ==", nullptr, 16));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
}

TEST_F(CryptTest, SecretWhoseScrambledFormHoldsAZeroSurvives)
{
    // Find a short printable secret whose scrambled bytes contain 0.
    std::string secret;
    // The empty() test in all three loops ends the search at the first hit among at most 6760
    // candidates. Searching instead of naming a secret keeps the test independent of the key.
    for (int a = 'a'; a <= 'z' && secret.empty(); ++a) {
        for (int b = 'a'; b <= 'z' && secret.empty(); ++b) {
            for (int c = '0'; c <= '9' && secret.empty(); ++c) {
                const std::string candidate{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)};
                if (Scramble(candidate).find('\0') != std::string::npos) {
                    secret = candidate;
                }
            }
        }
    }
    ASSERT_FALSE(secret.empty());
    const std::string text = Encrypt(secret);
    // All three scrambled bytes are kept: four Base64 characters, no padding.
    EXPECT_EQ(4u, text.size());
    EXPECT_EQ(secret, Decrypt(text));
}

TEST_F(CryptTest, KeyMaterialComesFromTheSetting)
{
    // Taken before any setting is written, so it stands for the built-in key. The later calls run
    // in the same process and must follow each change of the file, so key material kept from the
    // first call would fail here.
    const std::string builtIn = Encrypt("admin");
    vexasim::Appliance::WriteFile("/etc.defaults/vexa_scrambler.conf",
                                  "# appliance key material\nkey_phrase=\"Other#1x\"\npassword_salt=\"Qz\"\n", 0600);
    const std::string own = Encrypt("admin");
    EXPECT_NE(builtIn, own);
    EXPECT_EQ("admin", Decrypt(own));
    EXPECT_NE("admin", Decrypt(builtIn));

    // The built-in values are the setting's defaults: naming them gives the
    // built-in result.
    vexasim::Appliance::WriteFile("/etc.defaults/vexa_scrambler.conf", "unrelated=1\n", 0600);
    EXPECT_EQ(builtIn, Encrypt("admin"));

    // A salt that crypt refuses must not silently give some other machine.
    vexasim::Appliance::WriteFile("/etc.defaults/vexa_scrambler.conf", "password_salt=\"!!\"\n", 0600);
    char out[32];
    VLIBCErrorCodeSet(0);
    // The refusal must reach the caller as null: text made with an unintended key could not be
    // read back once the setting is put right.
    EXPECT_EQ(nullptr, VLIBCryptSzEncrypt("admin", out, sizeof(out)));
    EXPECT_EQ(VLIBC_ERR_CHILD, VLIBCErrorCodeGet());
}

} // namespace
