// The lists of a backup task as JSON arrays of the new configuration.
#include <gtest/gtest.h>

#include <string>

#include "unit_log.h"
#include "vexa/migration_backup.h"
#include "vlibc/owner.h"

namespace {

// Feeds the lists of a backup task to BackupAppsToJson and BackupFoldersToJson and compares the
// JSON text they leave in the caller's buffer. App lists split at commas and folder lists at
// colons, with ";," read as a colon inside a folder name. The buffer and its size are passed by
// address, so one pair can serve several calls, and each call starts the text anew.
TEST(BackupListsToJson, EveryItemIsOneEscapedStringWithoutEmptyOnes)
{
    struct Case {
        const char *name;
        int (*toJson)(const char *, char **, int *);
        const char *list;
        const char *json;
    } cases[] = {
        {.name = "apps renamed",
         .toJson = BackupAppsToJson,
         .list = "imagecellar,blog,audio",
         .json = "[\"photo\",\"photo_blog\",\"audio\"]"},
        {.name = "empty app items left out", .toJson = BackupAppsToJson, .list = ",,blog,", .json = "[\"photo_blog\"]"},
        {.name = "no apps", .toJson = BackupAppsToJson, .list = "", .json = "[]"},
        {.name = "an app with a quote", .toJson = BackupAppsToJson, .list = "a\"b", .json = "[\"a\\\"b\"]"},
        {.name = "a leading empty folder and an escaped colon",
         .toJson = BackupFoldersToJson,
         .list = ":/a;,b",
         .json = "[\"/a:b\"]"},
        {.name = "folders in order",
         .toJson = BackupFoldersToJson,
         .list = "/music:/photo",
         .json = "[\"/music\",\"/photo\"]"},
        {.name = "a folder with a backslash and a quote",
         .toJson = BackupFoldersToJson,
         .list = "/x\\y\"z",
         .json = "[\"/x\\\\y\\\"z\"]"},
        {.name = "a folder with a control character",
         .toJson = BackupFoldersToJson,
         .list = "/a\x01",
         .json = "[\"/a\\u0001\"]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new buffer and a size of 0 for each row, so a row cannot pass on text an earlier one
        // left.
        vlibc::UniqueMalloc<char> out;
        int cbOut = 0;
        ASSERT_EQ(0, c.toJson(c.list, out.ptr(), &cbOut));
        EXPECT_STREQ(c.json, out.get());
    }
}

TEST(BackupListsToJson, ABufferIsRewrittenFromItsStartAndGrowsForLongLists)
{
    vlibc::UniqueMalloc<char> out;
    int cbOut = 0;
    ASSERT_EQ(0, BackupFoldersToJson("/a", out.ptr(), &cbOut));
    // The second call gets the buffer the first one filled; appending to it would leave
    // ["/a"]["/b"].
    ASSERT_EQ(0, BackupFoldersToJson("/b", out.ptr(), &cbOut));
    EXPECT_STREQ("[\"/b\"]", out.get());

    // 300 names make 2590 characters; with 600 quotes, 299 commas and 2 brackets the JSON is 3491
    // long, far beyond what the short lists above needed.
    std::string list;
    std::string json = "[";
    for (int i = 0; i < 300; ++i) {
        const std::string folder = "/share" + std::to_string(i);
        list += (i ? ":" : "") + folder;
        json += (i ? ",\"" : "\"") + folder + "\"";
    }
    json += "]";
    ASSERT_EQ(0, BackupFoldersToJson(list.c_str(), out.ptr(), &cbOut));
    EXPECT_EQ(json, out.get());
    // Strictly less, because the size has to cover the terminating NUL too: at least 3492 here.
    EXPECT_LT(static_cast<int>(json.size()), cbOut);
}

TEST(BackupListsToJson, ALoneSemicolonEndsAFolderName)
{
    // The old writer never leaves a lone ";": the decoder ends the name
    // there rather than guess.
    vlibc::UniqueMalloc<char> out;
    int cbOut = 0;
    // The "x" after the semicolon is dropped up to the next colon, and the folder after that colon
    // is read as usual.
    ASSERT_EQ(0, BackupFoldersToJson("/a;x:/b", out.ptr(), &cbOut));
    EXPECT_STREQ("[\"/a\",\"/b\"]", out.get());
}

} // namespace
