// The stored form of a string list, which needs no database file.
#include <string>

#include <gtest/gtest.h>

#include "list_image.h"
#include "unit_log.h"
#include "vlibc/bdb.h"
#include "vlibc/error_state.h"
#include "vlibc/list.h"

namespace {

// The error code and log are cleared before each refused size, so a result left by the case before
// cannot satisfy the checks. The accepted size comes last and uses the same list, which shows that
// the refusals left it usable.
TEST(ListPack, PackRefusesSizesOtherThanTheBlocks)
{
    VLIBC_SZ_LIST *list = listtest::ListOfAB();
    const struct {
        const char *name;
        const VLIBC_SZ_LIST *list;
        // The size must equal the list's own block size, not merely be large enough: 1024 passes
        // the check for a positive size and then fails the equality, as 256 does.
        int size;
        const char *condition; // as the refusal's log line names it
    } cases[] = {
        {.name = "no list", .list = nullptr, .size = 512, .condition = "((void *)0) != pList"},
        {.name = "size 0", .list = list, .size = 0, .condition = "0 < cbBlock"},
        {.name = "larger than the block", .list = list, .size = 1024, .condition = "pList->blockSize == cbBlock"},
        {.name = "smaller than the block", .list = list, .size = 256, .condition = "pList->blockSize == cbBlock"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vexaunit::ClearLog();
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(nullptr, VLIBCSzListDBPack(c.list, c.size));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        EXPECT_TRUE(vexaunit::Logged(std::string("Invaild Argument (") + c.condition + ")=[0]"));
    }
    void *packed = VLIBCSzListDBPack(list, 512);
    ASSERT_NE(nullptr, packed);
    // The length is given because an image may hold zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(listtest::ExpectedImageOfAB(), std::string(static_cast<char *>(packed), 512));
    VLIBCBdbDataFree(packed);
    EXPECT_EQ(-1, VLIBCListDBSet1(nullptr, "abc", list, 0));
    VLIBCSzListFree(list);
}

} // namespace
