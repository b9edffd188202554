// The last-error record: what the setters store and what successful calls
// leave alone.
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "vlibc/base64.h"
#include "vlibc/error_state.h"
#include "vlibc/hash.h"
#include "vlibc/list.h"
#include "vlibc/log.h"
#include "vlibc/owner.h"
#include "vlibc/str.h"

namespace {

TEST(ErrorState, CodeSetClearsThePlace)
{
    VLIBCErrorSet(VLIBC_ERR_OPEN, "file_x.cpp", 7);
    // Setting only a code also drops the file and line of the failure before it; otherwise the new
    // code would appear to come from the old place.
    VLIBCErrorCodeSet(VLIBC_ERR_NOT_FOUND);
    EXPECT_EQ(VLIBC_ERR_NOT_FOUND, VLIBCErrorCodeGet());
    EXPECT_EQ(nullptr, VLIBCErrorFileGet());
    EXPECT_EQ(0, VLIBCErrorLineGet());
    EXPECT_STREQ("(null)", VLIBCErrorFileText()) << "a code without a place logs as (null)";

    VLIBCErrorCodeSet(0);
    EXPECT_EQ(0, VLIBCErrorCodeGet());
}

TEST(ErrorState, TheRecordNamesTheFileAndLineThatSetIt)
{
    // The macro must stay on the line directly after this one; anything put between them makes the
    // expected number wrong.
    const int line = __LINE__ + 1;
    VLIBC_ERR(VLIBC_ERR_WRITE);
    EXPECT_EQ(VLIBC_ERR_WRITE, VLIBCErrorCodeGet());
    EXPECT_STREQ("error_unit_test.cpp", VLIBCErrorFileGet()) << "the file's own name, without its folder";
    EXPECT_EQ(line, VLIBCErrorLineGet());
}

TEST(ErrorState, SuccessfulCallsLeaveTheLastFailure)
{
    vlibc::OwnedList list(VLIBCSzListAlloc(0));
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(0));
    ASSERT_TRUE(list);
    ASSERT_TRUE(hash);
    char text[] = "  a  ";
    char encoded[16];
    // The rows share one list and one hash and run in order: finding "x" at index 0 relies on the
    // push in the first row. A missing item or key is an ordinary answer, -1 or null, and must not
    // count as a failure.
    const struct {
        const char *name;
        std::function<bool()> call;
    } cases[] = {
        {"list push", [&] { return VLIBCSzListPush(list.ptr(), "x") >= 0; }},
        {"list find", [&] { return VLIBCSzListFind(list.get(), "x") == 0; }},
        {"list find of a missing item", [&] { return VLIBCSzListFind(list.get(), "y") == -1; }},
        {"hash set", [&] { return VLIBCSzHashSetValue(hash.ptr(), "k", "v") >= 0; }},
        {"hash lookup of a missing key", [&] { return VLIBCSzHashGetValue(hash.get(), "none") == nullptr; }},
        {"trim", [&] { return VLIBCStrTrimSpace(text, nullptr, 0) == 1; }},
        {"Base64", [&] { return VEXAEncodingBase64Encode("abc", 3, encoded, sizeof(encoded), 0, 0) == 1; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Planted again for each row, so a row that overwrites the record fails under its own name
        // and does not affect the next.
        VLIBCErrorSet(VLIBC_ERR_LOCK, "earlier.cpp", 42);
        EXPECT_TRUE(c.call());
        EXPECT_EQ(VLIBC_ERR_LOCK, VLIBCErrorCodeGet());
        EXPECT_STREQ("earlier.cpp", VLIBCErrorFileGet());
        EXPECT_EQ(42, VLIBCErrorLineGet());
    }
}

} // namespace
