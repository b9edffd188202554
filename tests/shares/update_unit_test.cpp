// The status word the share plug-ins see, and which changes leave a share
// as it is stored.
#include <gtest/gtest.h>

#include <string>

#include "tests/shares/share_records.h"
#include "unit_log.h"
#include "vexa/update.h"

namespace {

using sharetest::Desc;
using sharetest::Rec;

// The encrypted bit decides first: with the locked bit beside it the word is "encrypt", without it
// "decrypt". Locked or disabled on their own give "other", while the recycle and ACL bits leave
// the word at "normal".
TEST(ShareStatusName, WordOfEachState)
{
    struct Case {
        int status;
        const char *word;
    } cases[] = {
        {.status = 0, .word = "normal"},
        {.status = VEXA_SHARE_STATUS_RECYCLE | VEXA_SHARE_STATUS_ACL, .word = "normal"},
        {.status = VEXA_SHARE_STATUS_ENCRYPTED | VEXA_SHARE_STATUS_LOCKED, .word = "encrypt"},
        {.status = VEXA_SHARE_STATUS_ENCRYPTED, .word = "decrypt"},
        {.status = VEXA_SHARE_STATUS_ENCRYPTED | VEXA_SHARE_STATUS_AUTODECRYPT, .word = "decrypt"},
        {.status = VEXA_SHARE_STATUS_DISABLED, .word = "other"},
        {.status = VEXA_SHARE_STATUS_LOCKED, .word = "other"},
    };
    for (const Case &c : cases) {
        char buf[VEXA_SHARE_STATUS_NAME_SIZE];
        ASSERT_EQ(0, ShareStatusNameGet(c.status, buf, sizeof(buf))) << c.status;
        EXPECT_STREQ(c.word, buf) << c.status;
    }
    // A null buffer is refused even though the status is valid and the size is not zero.
    EXPECT_EQ(-1, ShareStatusNameGet(0, nullptr, 32));
}

// Each row but the first changes one field of a default record, so a failing row names the field
// whose comparison broke.
TEST(ShareIsSame, EveryStoredFieldCountsButTheVersion)
{
    struct Case {
        const char *name;
        Rec b;
        int same;
    } cases[] = {
        {.name = "equal", .b = {}, .same = 1},
        {.name = "name case", .b = {.name = "Music"}, .same = 0},
        {.name = "comment", .b = {.comment = "x"}, .same = 0},
        {.name = "path", .b = {.path = "/volume1/music2"}, .same = 0},
        {.name = "invalid users", .b = {.invalid = "bob"}, .same = 0},
        {.name = "write list", .b = {.write = "bob"}, .same = 0},
        {.name = "read list", .b = {.read = "bob"}, .same = 0},
        {.name = "browseable", .b = {.browseable = 0}, .same = 0},
        {.name = "ftp", .b = {.ftpFlags = VEXA_SHARE_FTP_NO_LIST}, .same = 0},
        {.name = "status", .b = {.status = VEXA_SHARE_STATUS_RECYCLE}, .same = 0},
        {.name = "key length", .b = {.keyLength = 16}, .same = 0},
    };
    Rec a;
    const VEXA_SHARE da = Desc(a);
    for (Case &c : cases) {
        VEXA_SHARE db = Desc(c.b);
        // The version differs in every row, the "equal" one included. That row still expects 1, so
        // a 0 elsewhere comes from the field the row changed.
        db.version = da.version + 1;
        EXPECT_EQ(c.same, ShareIsSame(&da, &db)) << c.name;
    }
    // A copy of da that lacks one list, so the null pointer is the sole difference. It counts as
    // not the same, as does a null share.
    VEXA_SHARE incomplete = da;
    incomplete.szReadList = nullptr;
    EXPECT_EQ(0, ShareIsSame(&da, &incomplete));
    EXPECT_EQ(0, ShareIsSame(nullptr, &da));
}

} // namespace
