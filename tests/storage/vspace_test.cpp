// Virtual-space layers: the entry text and its parse, the layer status file
// with its lock and archived copy, the lookups in it, the trust checks of
// the files in "/tmp" and the implementation table.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "storage/vspace/vspace_int.h"
#include "vexa/vspace.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"
#include "vlibc/pause.h"

namespace {

using vexasim::Appliance;

// The live file of layer entries, one line for each space. Reads and writes of it are guarded by a
// lock on a file of its own.
constexpr const char *kStatus = "/tmp/vspace_layer.status";
constexpr const char *kLock = "/tmp/vspace_layer.lock";
// The archived copy, kept outside "/tmp". The writing calls bring it in line with the status file
// unless they are told not to.
constexpr const char *kConf = "/etc/space/vspace_layer.conf";

unsigned gPauses = 0;

// Stands in for the real sleep. A test can then run through the whole series of lock tries at once
// and count the pauses afterwards.
void CountPause(std::chrono::microseconds)
{
    ++gPauses;
}

// Replaces two things that are global to the process, the pause hook and, in one test, the
// implementation table. Both are put back in TearDown, so the tests do not depend on their order.
class VspaceTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override
    {
        // The archived copy is written here; without the directory a write to the status file
        // reports failure.
        Appliance::MakeDirs("/etc/space");
        gPauses = 0;
        // The hook that was in place is kept, to be set again in TearDown.
        saved_ = vlibc::PauseHookSet(CountPause);
    }
    void TearDown() override
    {
        vlibc::PauseHookSet(saved_);
        // Runs for every test, although just one sets a table of its own.
        storage::internal::VspaceImplTableSet(nullptr);
    }

private:
    vlibc::PauseHook saved_ = nullptr;
};

// The set call takes the address of the hash pointer, hence ptr() here where the readers use
// get(). The returned owner releases the hash.
vlibc::OwnedHash HashOf(const std::vector<std::pair<std::string, std::string>> &pairs)
{
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    for (const auto &[key, value] : pairs) {
        VLIBCSzHashSetValue(hash.ptr(), key.c_str(), value.c_str());
    }
    return hash;
}

std::string Value(const VLIBC_SZ_HASH *pHash, const char *szKey)
{
    const char *value = VLIBCSzHashGetValue(pHash, szKey);
    return value ? value : "<none>";
}

// The space has no array list and therefore no UUID, so its line can be found only by its device.
// CommonInputOfASpaceWithoutEntry adds an array where it needs one.
SPACE_INFO Space(const char *path, const char *reference)
{
    SPACE_INFO space{};
    std::snprintf(space.path, sizeof(space.path), "%s", path);
    std::snprintf(space.devicePath, sizeof(space.devicePath), "%s", path);
    std::snprintf(space.reference, sizeof(space.reference), "%s", reference);
    space.spaceType = SPACE_TYPE_VOLUME;
    space.deviceType = SPACE_DEVICE_ARRAY;
    return space;
}

// The writer puts the items in a fixed order, SPACE, then the layers, then REFERENCE, whatever
// order the hash gives them in. The UUID becomes the key of the line and is not repeated among the
// items.
TEST_F(VspaceTest, WrittenEntryIsTheLineAndTheArchiveIsIdentical)
{
    Appliance::WriteFile(kStatus, "other=\"SPACE:/dev/md3,HA:/dev/drbd1,REFERENCE:/volume2\"\n");
    // The hash's own order and its UUID key do not reach the file.
    const vlibc::OwnedHash hash = HashOf(
        {{"REFERENCE", "/volume1"}, {"UUID", "stale"}, {"FCACHE", "/dev/mapper/cachedev_0"}, {"SPACE", "/dev/md2"}});
    // The key contains a colon on purpose. Colons split the items inside the quotes, but the key
    // ends at the equals sign.
    ASSERT_EQ(0, VEXAVirtualSpaceLayerSet("7c1f:2a", hash.get()));
    // The other space's line is kept as it was and the new one follows it.
    const std::string expect = "other=\"SPACE:/dev/md3,HA:/dev/drbd1,REFERENCE:/volume2\"\n"
                               "7c1f:2a=\"SPACE:/dev/md2,FCACHE:/dev/mapper/cachedev_0,REFERENCE:/volume1\"\n";
    EXPECT_EQ(expect, Appliance::ReadFile(kStatus));
    EXPECT_EQ(expect, Appliance::ReadFile(kConf));

    // Read back by key and by base device.
    for (const VSPACE_LAYER_KEY &key : {VSPACE_LAYER_KEY{.szUuid = "7c1f:2a", .szDevice = nullptr},
                                        VSPACE_LAYER_KEY{.szUuid = nullptr, .szDevice = "/dev/md2"}}) {
        SCOPED_TRACE(key.szUuid ? "by key" : "by device");
        vlibc::OwnedHash got(VLIBCSzHashAlloc(1024));
        VSPACE_LAYER_ENTRY *pList = nullptr;
        ASSERT_EQ(0, VEXAVirtualSpaceLayerGet(kStatus, &key, got.ptr(), &pList));
        // The list belongs to the caller, so each turn of the loop frees its own.
        const vlibc::Owned<VSPACE_LAYER_ENTRY, VEXAVirtualSpaceLayerEntryFree> owner(pList);
        EXPECT_EQ("/dev/md2", Value(got.get(), "SPACE"));
        EXPECT_EQ("/dev/mapper/cachedev_0", Value(got.get(), "FCACHE"));
        EXPECT_EQ("/volume1", Value(got.get(), "REFERENCE"));
        // Found by device, the hash tells the caller which key the line has. Found by key, the
        // UUID item is there but empty.
        EXPECT_EQ(key.szUuid ? "" : "7c1f:2a", Value(got.get(), "UUID"));
        std::string items;
        for (const VSPACE_LAYER_ENTRY *p = pList; p; p = p->pNext) {
            items += std::to_string(p->kind) + ":" + p->szName + "=" + p->szValue + ";";
        }
        // SPACE and REFERENCE are not layers and carry kind -1; the cache carries its own kind, 1.
        EXPECT_EQ("-1:SPACE=/dev/md2;1:FCACHE=/dev/mapper/cachedev_0;-1:REFERENCE=/volume1;", items);
    }
}

// The number of pairs in the hash decides what happens: three, counting UUID, rewrite the line
// without layers, two remove it, and none leaves the file alone. A caller who leaves out the UUID
// pair therefore deletes the line instead of emptying it.
TEST_F(VspaceTest, WritingAnEntryWithoutLayers)
{
    const std::string other = "other=\"SPACE:/dev/md3,HA:/dev/drbd1,REFERENCE:/volume2\"\n";
    Appliance::WriteFile(kStatus, other + "u1=\"SPACE:/dev/md2,HA:/dev/drbd0,REFERENCE:/volume1\"\n");
    // Three pairs (with UUID): the line stays, with SPACE and REFERENCE only.
    const vlibc::OwnedHash three = HashOf({{"SPACE", "/dev/md2"}, {"REFERENCE", "/volume1"}, {"UUID", "u1"}});
    ASSERT_EQ(0, VEXAVirtualSpaceLayerSet("u1", three.get()));
    EXPECT_EQ(other + "u1=\"SPACE:/dev/md2,REFERENCE:/volume1\"\n", Appliance::ReadFile(kStatus));
    // Two pairs: the line goes; a second time there is nothing to remove.
    const vlibc::OwnedHash two = HashOf({{"SPACE", "/dev/md2"}, {"REFERENCE", "/volume1"}});
    ASSERT_EQ(0, VEXAVirtualSpaceLayerSet("u1", two.get()));
    EXPECT_EQ(other, Appliance::ReadFile(kStatus));
    // A line that is already gone counts as success, so the removal can be repeated.
    EXPECT_EQ(0, VEXAVirtualSpaceLayerSet("u1", two.get()));
    EXPECT_EQ(other, Appliance::ReadFile(kConf));
    // An empty hash changes nothing.
    const vlibc::OwnedHash none = HashOf({});
    EXPECT_EQ(0, VEXAVirtualSpaceLayerSet("u1", none.get()));
    EXPECT_EQ(-1, VEXAVirtualSpaceLayerSet(nullptr, two.get()));
}

// An entry is one line of the file. Written as it is, this reference would end the line after LUN
// and start another one with the key evil.
TEST_F(VspaceTest, ValuesWithLineBreaksAreRefused)
{
    Appliance::WriteFile(kStatus, "other=\"SPACE:/dev/md3,REFERENCE:/volume2\"\n");
    const vlibc::OwnedHash hash = HashOf({{"SPACE", "/dev/md2"}, {"HA", "/dev/drbd0"}, {"REFERENCE", "LUN\nevil=\"x"}});
    // The value is checked before the file is rewritten, so the refusal leaves the status file
    // unchanged.
    EXPECT_EQ(-1, VEXAVirtualSpaceLayerSet("u1", hash.get()));
    EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
    EXPECT_EQ("other=\"SPACE:/dev/md3,REFERENCE:/volume2\"\n", Appliance::ReadFile(kStatus));
}

// A key must be given: null and the empty string are both refused, and the status file is still
// there afterwards. With the second argument set the archived copy follows the file; with 0 it is
// left as it was.
TEST_F(VspaceTest, DeleteTakesOneSpacesLineAndRefusesToWipeAll)
{
    const std::string other = "other=\"SPACE:/dev/md3,HA:/dev/drbd1,REFERENCE:/volume2\"\n";
    Appliance::WriteFile(kStatus, other + "u1=\"SPACE:/dev/md2,HA:/dev/drbd0,REFERENCE:/volume1\"\n");
    // The cast gives both elements the same type; a bare nullptr beside a string literal would not
    // let the list's type be deduced.
    for (const char *uuid : {static_cast<const char *>(nullptr), ""}) {
        EXPECT_EQ(-1, VEXAVirtualSpaceLayerDelete(uuid, 1));
        EXPECT_EQ(VLIBC_ERR_BAD_ARGUMENT, VLIBCErrorCodeGet());
        EXPECT_TRUE(Appliance::Exists(kStatus));
    }
    ASSERT_EQ(0, VEXAVirtualSpaceLayerDelete("u1", 1));
    EXPECT_EQ(other, Appliance::ReadFile(kStatus));
    EXPECT_EQ(other, Appliance::ReadFile(kConf));
    // Without the archive flag the copy stays as it was.
    Appliance::WriteFile(kConf, "old\n");
    ASSERT_EQ(0, VEXAVirtualSpaceLayerDelete("other", 0));
    EXPECT_EQ("", Appliance::ReadFile(kStatus));
    EXPECT_EQ("old\n", Appliance::ReadFile(kConf));
    // A missing status file holds no line to delete, and that is a success as well.
    unlink(kStatus);
    EXPECT_EQ(0, VEXAVirtualSpaceLayerDelete("u1", 1));
}

TEST_F(VspaceTest, AFailedArchiveCopyFailsTheWrite)
{
    // This removes the directory that SetUp made. It works because nothing has been archived there
    // yet.
    rmdir("/etc/space");
    const vlibc::OwnedHash hash = HashOf({{"SPACE", "/dev/md2"}, {"HA", "/dev/drbd0"}, {"REFERENCE", "/volume1"}});
    // The status file is written first and copied afterwards. A result of -1 therefore does not
    // mean that the entry is unchanged, and a caller must not take it so.
    EXPECT_EQ(-1, VEXAVirtualSpaceLayerSet("u1", hash.get()));
    EXPECT_TRUE(app.Logged("failed to archive layer file for space[u1]."));
    // The status file itself was written.
    EXPECT_EQ("u1=\"SPACE:/dev/md2,HA:/dev/drbd0,REFERENCE:/volume1\"\n", Appliance::ReadFile(kStatus));
}

// The list keeps the items as they stand in the text, repeats included, while the hash holds one
// value for each name. For the text "HA:/dev/drbd0,HA:/dev/drbd9" the list has both and the hash
// has "/dev/drbd9".
TEST_F(VspaceTest, EntryParse)
{
    struct Case {
        const char *name;
        const char *entry;
        std::string items;
        std::string hashHa = "<none>";
    } cases[] = {
        {.name = "items in order",
         .entry = "SPACE:/dev/md2,SNAPSHOT_ORG:/dev/mapper/vol1-origin,REFERENCE:/volume1",
         .items = "-1 SPACE=/dev/md2;2 SNAPSHOT_ORG=/dev/mapper/vol1-origin;-1 REFERENCE=/volume1;"},
        {.name = "only the first colon splits",
         .entry = "SPACE:/dev/md2,FCACHE:a:b:c",
         .items = "-1 SPACE=/dev/md2;1 FCACHE=a:b:c;"},
        {.name = "an item without a colon ends the parse",
         .entry = "SPACE:/dev/md2,broken,HA:/dev/drbd0",
         .items = "-1 SPACE=/dev/md2;",
         .hashHa = "<none>"},
        {.name = "a later item replaces in the hash",
         .entry = "HA:/dev/drbd0,HA:/dev/drbd9",
         .items = "4 HA=/dev/drbd0;4 HA=/dev/drbd9;",
         .hashHa = "/dev/drbd9"},
        {.name = "empty", .entry = "", .items = ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
        VSPACE_LAYER_ENTRY *pList = nullptr;
        // The call returns 0 even for the entry with a broken item: what was read before that item
        // is handed out, and what follows it is dropped.
        ASSERT_EQ(0, VEXAVirtualSpaceLayerEntryParse(c.entry, hash.ptr(), &pList));
        std::string items;
        for (const VSPACE_LAYER_ENTRY *p = pList; p; p = p->pNext) {
            items += std::to_string(p->kind) + " " + p->szName + "=" + p->szValue + ";";
        }
        EXPECT_EQ(c.items, items);
        EXPECT_EQ(c.hashHa, Value(hash.get(), "HA"));
        // The empty entry yields no list, so the free call is given null in that row.
        VEXAVirtualSpaceLayerEntryFree(pList);
    }
    VLIBC_SZ_HASH *pNone = nullptr;
    // A pointer to a null hash is refused, but a null in place of the pointer means that no hash
    // is wanted. With both outputs null the call just reads the text and succeeds.
    EXPECT_EQ(-1, VEXAVirtualSpaceLayerEntryParse("SPACE:/dev/md2", &pNone, nullptr));
    EXPECT_EQ(-1, VEXAVirtualSpaceLayerEntryParse(nullptr, nullptr, nullptr));
    EXPECT_EQ(0, VEXAVirtualSpaceLayerEntryParse("SPACE:/dev/md2", nullptr, nullptr));
}

// Which layer is on top follows from the stacking order of the kinds and not from the order of the
// pairs: the cache wins over HA, and so does the origin.
TEST_F(VspaceTest, TopDeviceIsTheHighestLayerPresent)
{
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string top;
    } cases[] = {
        {.name = "HA and FCACHE",
         .pairs = {{"FCACHE", "/dev/cache"}, {"SPACE", "/dev/md2"}, {"HA", "/dev/drbd0"}},
         .top = "/dev/cache"},
        {.name = "HA only", .pairs = {{"SPACE", "/dev/md2"}, {"HA", "/dev/drbd0"}}, .top = "/dev/drbd0"},
        {.name = "HA and SNAPSHOT_ORG",
         .pairs = {{"SNAPSHOT_ORG", "/dev/mapper/o"}, {"HA", "/dev/drbd0"}},
         .top = "/dev/mapper/o"},
        {.name = "no layer leaves the buffer",
         .pairs = {{"SPACE", "/dev/md2"}, {"REFERENCE", "/volume1"}},
         .top = "untouched"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const vlibc::OwnedHash hash = HashOf(c.pairs);
        char buf[128] = "untouched";
        // Having no layer is a success that writes nothing. A caller who wants the base device in
        // that case has to put it in the buffer beforehand.
        EXPECT_EQ(0, VEXAVirtualSpaceTopPathGet(hash.get(), buf, sizeof(buf)));
        EXPECT_EQ(c.top, buf);
    }
    char buf[8];
    EXPECT_EQ(-1, VEXAVirtualSpaceTopPathGet(nullptr, buf, sizeof(buf)));
    EXPECT_TRUE(app.Logged("BAD PARAMETERS"));
}

// The top device and the origin device are separate fields. They are equal here because the origin
// is the highest layer; with a cache above it they would differ.
TEST_F(VspaceTest, InfoCheckFillsTheLayerFields)
{
    Appliance::WriteFile(kStatus, "u1=\"SPACE:/dev/md2,HA:/dev/drbd0,SNAPSHOT_ORG:/dev/mapper/vol1-origin,"
                                  "REFERENCE:/volume1\"\n");
    SPACE_INFO layered = Space("/dev/md2", "/volume1");
    ASSERT_EQ(0, VEXAVirtualSpaceInfoCheck(&layered));
    EXPECT_STREQ("/dev/mapper/vol1-origin", layered.topLayerDevice);
    EXPECT_STREQ("/dev/mapper/vol1-origin", layered.snapOriginDevice);

    // A space without a line keeps its fields empty and succeeds.
    SPACE_INFO plain = Space("/dev/md4", "/volume4");
    // An old value is put in first, to show that the check clears the field when the space has no
    // line.
    std::snprintf(plain.topLayerDevice, sizeof(plain.topLayerDevice), "stale");
    ASSERT_EQ(0, VEXAVirtualSpaceInfoCheck(&plain));
    EXPECT_STREQ("", plain.topLayerDevice);
    EXPECT_STREQ("", plain.snapOriginDevice);
    const VSPACE_LAYER_KEY key{.szUuid = nullptr, .szDevice = "/dev/md4"};
    // The lookup itself does report a missing line as an error. It is VEXAVirtualSpaceInfoCheck
    // that turns it into a plain space without layers.
    EXPECT_EQ(-1, VEXAVirtualSpaceLayerGet(kStatus, &key, nullptr, nullptr));
    EXPECT_EQ(VLIBC_ERR_NOT_FOUND, VLIBCErrorCodeGet());

    int mask = 0;
    ASSERT_EQ(0, VEXAVirtualSpaceLayerNumGet(&layered, &mask));
    EXPECT_EQ(VSPACE_KIND_HA | VSPACE_KIND_SNAPSHOT_ORG, mask);
    // The mask still holds the bits of the first space, so a 0 afterwards shows that the call
    // writes it even for a space without layers.
    ASSERT_EQ(0, VEXAVirtualSpaceLayerNumGet(&plain, &mask));
    EXPECT_EQ(0, mask);
}

// The file ends right after the quote that follows "/volume2". A scan that took off two characters
// without looking, for a quote and a line break, would be left with "/volume" and miss the space.
TEST_F(VspaceTest, ScansKeepTheLastCharacterOfALineWithoutBreak)
{
    // The last line has neither its break nor its closing quote.
    Appliance::WriteFile(kStatus, "u1=\"SPACE:/dev/md2,HA:/dev/drbd0,REFERENCE:/volume1\"\n"
                                  "u2=\"SPACE:/dev/md3,FCACHE:/dev/cache7,REFERENCE:/volume2\"");
    // A filter names the space either by its reference or by its base device; the field that is
    // not used is null.
    struct Case {
        const char *name;
        VSPACE_LAYER_FILTER filter;
        int kind;
        int expect;
        std::string device;
    } cases[] = {
        {.name = "by reference, last line",
         .filter = {.szReference = "/volume2", .szDevice = nullptr},
         .kind = VSPACE_KIND_FCACHE,
         .expect = 0,
         .device = "/dev/cache7"},
        {.name = "by device",
         .filter = {.szReference = nullptr, .szDevice = "/dev/md2"},
         .kind = VSPACE_KIND_HA,
         .expect = 0,
         .device = "/dev/drbd0"},
        {.name = "kind absent",
         .filter = {.szReference = "/volume1", .szDevice = nullptr},
         .kind = VSPACE_KIND_FCACHE,
         .expect = -1,
         .device = ""},
        {.name = "no such space",
         .filter = {.szReference = "/volume9", .szDevice = nullptr},
         .kind = VSPACE_KIND_HA,
         .expect = -1,
         .device = ""},
        {.name = "unknown kind",
         .filter = {.szReference = "/volume1", .szDevice = nullptr},
         .kind = 8,
         .expect = -1,
         .device = ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row, so the rows that fail also show that nothing was written.
        char buf[128] = "";
        EXPECT_EQ(c.expect, VEXAVirtualSpaceLayerPathGet(&c.filter, c.kind, buf, sizeof(buf)));
        EXPECT_EQ(c.device, buf);
    }
    char base[128] = "";
    // The lookup in the other direction: from the device of a layer to the base device of the
    // space it belongs to.
    ASSERT_EQ(0, VEXAVirtualSpaceLayerSpacepathGet("/dev/cache7", base, sizeof(base)));
    EXPECT_STREQ("/dev/md3", base);
    ASSERT_EQ(0, VEXAVirtualSpaceLayerSpacepathGet("/dev/drbd0", base, sizeof(base)));
    EXPECT_STREQ("/dev/md2", base);
    // "/dev/cache" is just the beginning of "/dev/cache7". Devices are compared whole, so it finds
    // nothing.
    EXPECT_EQ(-1, VEXAVirtualSpaceLayerSpacepathGet("/dev/cache", base, sizeof(base)));
    EXPECT_EQ(VLIBC_ERR_NO_SOURCE, VLIBCErrorCodeGet());
    // By device, the last line's reference is whole as well.
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    const VSPACE_LAYER_KEY key{.szUuid = nullptr, .szDevice = "/dev/md3"};
    ASSERT_EQ(0, VEXAVirtualSpaceLayerGet(kStatus, &key, hash.ptr(), nullptr));
    EXPECT_EQ("/volume2", Value(hash.get(), "REFERENCE"));
}

// The lock is asked for without blocking and tried again after a pause, so a holder that does not
// let go ends in an error instead of a hang.
TEST_F(VspaceTest, ALockHeldElsewhereFailsAfterItsTries)
{
    Appliance::WriteFile(kStatus, "u1=\"SPACE:/dev/md2,HA:/dev/drbd0,REFERENCE:/volume1\"\n");
    // A flock lock belongs to the open file description. A second open of the same file conflicts
    // with it even within one process, so no other process is needed here.
    const vlibc::UniqueFd held(open(kLock, O_WRONLY | O_CREAT, 0644));
    ASSERT_EQ(0, flock(held.get(), LOCK_EX));
    const VSPACE_LAYER_KEY key{.szUuid = "u1", .szDevice = nullptr};
    // The lines are counted below, so what was logged before must not be among them.
    app.ClearLog();
    EXPECT_EQ(-1, VEXAVirtualSpaceLayerGet(kStatus, &key, nullptr, nullptr));
    EXPECT_EQ(VLIBC_ERR_LOCK, VLIBCErrorCodeGet());
    // There is one pause and one log line for each failed try, 201 of both. With the counting hook
    // none of them takes any time.
    EXPECT_EQ(201u, gPauses);
    int lines = 0;
    for (const vexasim::LogLine &line : app.LogLines()) {
        // The comparison adds 1 for a matching line and 0 for another.
        lines += line.message.find("failed to lock /tmp/vspace_layer.lock") != std::string::npos;
    }
    EXPECT_EQ(201, lines);
    const vlibc::OwnedHash hash = HashOf({{"SPACE", "/dev/md2"}, {"REFERENCE", "/volume1"}});
    EXPECT_EQ(-1, VEXAVirtualSpaceLayerSet("u1", hash.get()));
    // A shared holder lets readers in, not writers.
    ASSERT_EQ(0, flock(held.get(), LOCK_SH));
    // Readers take a shared lock and so get in beside the shared holder. The delete needs the
    // exclusive lock and fails after its tries.
    EXPECT_EQ(0, VEXAVirtualSpaceLayerGet(kStatus, &key, nullptr, nullptr));
    EXPECT_EQ(-1, VEXAVirtualSpaceLayerDelete("u1", 0));
}

// Readers accept the status file only as a regular file owned by root that has a single name.
// Anything else is handled as if there were no entry, and the next writer puts a new file in its
// place. The test changes an owner and therefore has to run as root.
TEST_F(VspaceTest, FilesInTmpAreTrustedOnlyAsRootsOwn)
{
    const std::string secret = "root only\n";
    Appliance::WriteFile("/etc/secret", secret, 0600);
    const std::string line = "u1=\"SPACE:/dev/md2,HA:/dev/drbd0,REFERENCE:/volume1\"\n";
    Appliance::WriteFile("/tmp/other", line);
    struct Case {
        const char *name;
        // A function that returns void, as the ASSERT macros inside it require.
        std::function<void()> plant;
    } cases[] = {
        {.name = "a link to a file of root's", .plant = [] { ASSERT_EQ(0, symlink("/etc/secret", kStatus)); }},
        {.name = "a link to a file that reads like an entry",
         .plant = [] { ASSERT_EQ(0, symlink("/tmp/other", kStatus)); }},
        {.name = "another user's file",
         .plant =
             [&] {
                 Appliance::WriteFile(kStatus, line);
                 ASSERT_EQ(0, chown(kStatus, 1000, 1000));
             }},
        {.name = "a second name of a file of root's", .plant = [] { ASSERT_EQ(0, link("/tmp/other", kStatus)); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Takes away the file left by the row before, since symlink and link fail when the name
        // exists.
        unlink(kStatus);
        c.plant();
        // Readers see no entry.
        const VSPACE_LAYER_KEY byKey{.szUuid = "u1", .szDevice = nullptr};
        EXPECT_EQ(-1, VEXAVirtualSpaceLayerGet(kStatus, &byKey, nullptr, nullptr));
        // The error is the same as for a missing line, so callers need no extra case for a file
        // that was turned down.
        EXPECT_EQ(VLIBC_ERR_NOT_FOUND, VLIBCErrorCodeGet());
        char buf[128] = "";
        const VSPACE_LAYER_FILTER filter{.szReference = "/volume1", .szDevice = nullptr};
        EXPECT_EQ(-1, VEXAVirtualSpaceLayerPathGet(&filter, VSPACE_KIND_HA, buf, sizeof(buf)));
        // A writer replaces the planted file with its own.
        const vlibc::OwnedHash hash = HashOf({{"SPACE", "/dev/md4"}, {"HA", "/dev/drbd4"}, {"REFERENCE", "/volume4"}});
        // The new file starts from nothing: it holds the u4 line and does not carry over the u1
        // line that some of the rows had in place.
        ASSERT_EQ(0, VEXAVirtualSpaceLayerSet("u4", hash.get()));
        EXPECT_EQ("u4=\"SPACE:/dev/md4,HA:/dev/drbd4,REFERENCE:/volume4\"\n", Appliance::ReadFile(kStatus));
        struct stat st;
        // A plain stat would follow a link and describe its target; lstat describes the name
        // itself, which must no longer be a link.
        ASSERT_EQ(0, lstat(kStatus, &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(0u, st.st_uid);
        // The old name is replaced and not written through, so the files it led to keep their
        // content.
        EXPECT_EQ(secret, Appliance::ReadFile("/etc/secret"));
        EXPECT_EQ(line, Appliance::ReadFile("/tmp/other"));
    }
}

// The lock file follows the same rule as the status file: a link in its place is replaced by a
// regular file before the lock is taken, and the target of the link stays as it was.
TEST_F(VspaceTest, ALockFilePlantedInTmpIsReplaced)
{
    Appliance::WriteFile("/etc/secret", "keep\n", 0600);
    ASSERT_EQ(0, symlink("/etc/secret", kLock));
    FILE *pHandle = nullptr;
    ASSERT_EQ(0, VEXAVirtualSpaceLayerLock(VSPACE_LOCK_EXCLUSIVE, &pHandle));
    // Unlock takes the address of the handle and sets it to null, so a released lock cannot be
    // used again through it.
    VEXAVirtualSpaceLayerUnlock(&pHandle);
    EXPECT_EQ(nullptr, pHandle);
    struct stat st;
    ASSERT_EQ(0, lstat(kLock, &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ("keep\n", Appliance::ReadFile("/etc/secret"));
    // A lock kind other than the known ones is refused.
    EXPECT_EQ(-1, VEXAVirtualSpaceLayerLock(3, &pHandle));
}

// Open hands out the file together with its lock, and Close gives up both. The mode given to Open
// decides what Close does: after "w" it copies the file to the archive, after "r" it does not.
TEST_F(VspaceTest, OpenForWritingArchivesOnClose)
{
    FILE *pLock = nullptr;
    FILE *pFile = VEXAVirtualSpaceLayerOpen(&pLock, "w");
    ASSERT_NE(nullptr, pFile);
    ASSERT_NE(nullptr, pLock);
    std::fputs("u1=\"SPACE:/dev/md2,REFERENCE:/volume1\"\n", pFile);
    VEXAVirtualSpaceLayerClose(pFile, &pLock);
    EXPECT_EQ(nullptr, pLock);
    EXPECT_EQ("u1=\"SPACE:/dev/md2,REFERENCE:/volume1\"\n", Appliance::ReadFile(kConf));
    // Closing a file opened for reading leaves the copy alone.
    Appliance::WriteFile(kConf, "old\n");
    pFile = VEXAVirtualSpaceLayerOpen(&pLock, "r");
    ASSERT_NE(nullptr, pFile);
    VEXAVirtualSpaceLayerClose(pFile, &pLock);
    EXPECT_EQ("old\n", Appliance::ReadFile(kConf));
    // The lock was released: it can be had again at once.
    ASSERT_EQ(0, VEXAVirtualSpaceLayerLock(VSPACE_LOCK_EXCLUSIVE, &pLock));
    VEXAVirtualSpaceLayerUnlock(&pLock);
    // Not one lock in this test had to be tried twice.
    EXPECT_EQ(0u, gPauses);
}

// A space without a line still gets a hash, made from its own path and reference. The UUID comes
// from the array and is handed out separately, so the hash has two pairs and not three. That is
// also the size for which VEXAVirtualSpaceLayerSet removes a line, so a caller has to add a layer
// before writing it.
TEST_F(VspaceTest, CommonInputOfASpaceWithoutEntry)
{
    SPACE_INFO space = Space("/dev/md2", "/volume1");
    RAID_INFO *pRaid = VEXARaidInfoAlloc();
    std::snprintf(pRaid->uuid, sizeof(pRaid->uuid), "aa:bb:cc");
    // The record now belongs to the list and is freed with it at the end of this part.
    VEXARaidListPush(&space.pRaidList, pRaid);
    char *uuid = nullptr;
    VLIBC_SZ_HASH *pHash = nullptr;
    ASSERT_EQ(0, VEXAVirtualSpaceCommonInputGet(&space, &uuid, &pHash));
    EXPECT_STREQ("aa:bb:cc", uuid);
    EXPECT_EQ(2, VLIBCSzHashPairNum(pHash));
    EXPECT_EQ("/dev/md2", Value(pHash, "SPACE"));
    EXPECT_EQ("/volume1", Value(pHash, "REFERENCE"));
    // The caller owns both outputs, and this one call releases them.
    VEXAVirtualSpaceCommonInputFree(uuid, pHash);
    VEXARaidListFree(space.pRaidList);

    // No UUID to be had: the hash is not handed out.
    SPACE_INFO bare = Space("/dev/md3", "/volume3");
    // Set back to null, because the pointer still holds the hash that was just freed and would
    // hide whether the failing call wrote to it.
    pHash = nullptr;
    EXPECT_EQ(-1, VEXAVirtualSpaceCommonInputGet(&bare, &uuid, &pHash));
    EXPECT_EQ(nullptr, pHash);
}

// ---- The implementation table ---------------------------------------------

int gConfigGets = 0;
// Keeps the pointers and not just a count, so that a test can tell which config was given back.
std::vector<void *> gConfigFrees;
// Its address serves as the config. The value does not matter, and nothing may free it, so the
// fake below only takes note.
int gConfig = 0;

void *FakeConfigGet()
{
    ++gConfigGets;
    return &gConfig;
}
void FakeConfigFree(void *pConfig)
{
    gConfigFrees.push_back(pConfig);
}
// Does nothing, because the test asks just whether the slot is filled.
int FakeResize(const VSPACE_RESIZE_INPUT *)
{
    return 0;
}
// A result of 1 together with the pointer means that a config was found.
int FakeConfSearch(const VSPACE_CONFSEARCH_INPUT *, void **ppConfig)
{
    *ppConfig = &gConfig;
    return 1;
}

// No table is set here, so the names and rows come from the system's own. The order of the rows is
// the stacking order that the operations work by, and a row with kind 0 ends the table.
TEST_F(VspaceTest, SystemTableHasTheThreeKindsInStackingOrder)
{
    EXPECT_STREQ("HA", VEXAVirtualSpaceImplNameGet(VSPACE_KIND_HA));
    EXPECT_STREQ("SNAPSHOT_ORG", VEXAVirtualSpaceImplNameGet(VSPACE_KIND_SNAPSHOT_ORG));
    EXPECT_STREQ("FCACHE", VEXAVirtualSpaceImplNameGet(VSPACE_KIND_FCACHE));
    // An unknown kind gives null from both lookups and is written to the log.
    EXPECT_EQ(nullptr, VEXAVirtualSpaceImplNameGet(8));
    EXPECT_EQ(nullptr, VEXAVirtualSpaceImplGet(8));
    EXPECT_TRUE(app.Logged("Not found implementation of 8"));
    const VSPACE_IMPL *pRows = storage::internal::VspaceImplTable();
    EXPECT_EQ(VSPACE_KIND_HA, pRows[0].kind);
    EXPECT_EQ(VSPACE_KIND_SNAPSHOT_ORG, pRows[1].kind);
    EXPECT_EQ(VSPACE_KIND_FCACHE, pRows[2].kind);
    EXPECT_EQ(0, pRows[3].kind);
}

// Each kind has just the slots that the checks need, so what a missing slot leads to can be seen
// next to what a filled one does.
TEST_F(VspaceTest, TableOperationsGoThroughTheSlots)
{
    const VSPACE_IMPL table[] = {
        {.kind = VSPACE_KIND_HA,
         .szName = "HA",
         .pfnCreate = nullptr,
         .pfnDelete = nullptr,
         .pfnLoad = nullptr,
         .pfnUnLoad = nullptr,
         .pfnChange = nullptr,
         .pfnResize = FakeResize,
         .pfnStatus = nullptr,
         .pfnInit = nullptr,
         .pfnCanDo = nullptr,
         .pfnIsSupport = nullptr,
         .pfnConfSearch = nullptr,
         .pfnConfigGet = nullptr,
         .pfnConfigFree = nullptr,
         .pfnReserved = nullptr},
        {.kind = VSPACE_KIND_SNAPSHOT_ORG,
         .szName = "SNAPSHOT_ORG",
         .pfnCreate = nullptr,
         .pfnDelete = nullptr,
         .pfnLoad = nullptr,
         .pfnUnLoad = nullptr,
         .pfnChange = nullptr,
         .pfnResize = FakeResize,
         .pfnStatus = nullptr,
         .pfnInit = nullptr,
         .pfnCanDo = nullptr,
         .pfnIsSupport = nullptr,
         .pfnConfSearch = nullptr,
         .pfnConfigGet = nullptr,
         .pfnConfigFree = nullptr,
         .pfnReserved = nullptr},
        {.kind = VSPACE_KIND_FCACHE,
         .szName = "FCACHE",
         .pfnCreate = nullptr,
         .pfnDelete = nullptr,
         .pfnLoad = nullptr,
         .pfnUnLoad = nullptr,
         .pfnChange = nullptr,
         .pfnResize = nullptr,
         .pfnStatus = nullptr,
         .pfnInit = nullptr,
         .pfnCanDo = nullptr,
         .pfnIsSupport = nullptr,
         .pfnConfSearch = FakeConfSearch,
         .pfnConfigGet = FakeConfigGet,
         .pfnConfigFree = FakeConfigFree,
         .pfnReserved = nullptr},
        {.kind = 0,
         .szName = nullptr,
         .pfnCreate = nullptr,
         .pfnDelete = nullptr,
         .pfnLoad = nullptr,
         .pfnUnLoad = nullptr,
         .pfnChange = nullptr,
         .pfnResize = nullptr,
         .pfnStatus = nullptr,
         .pfnInit = nullptr,
         .pfnCanDo = nullptr,
         .pfnIsSupport = nullptr,
         .pfnConfSearch = nullptr,
         .pfnConfigGet = nullptr,
         .pfnConfigFree = nullptr,
         .pfnReserved = nullptr},
    };
    storage::internal::VspaceImplTableSet(table);
    gConfigGets = 0;
    gConfigFrees.clear();

    // A mask is resizable when every kind in it has a row with a Resize slot. The cache has none,
    // and bit 8 has no row, so one of them is enough to turn HA's yes into 0.
    struct Case {
        int mask;
        int resizable;
    } cases[] = {
        {.mask = VSPACE_KIND_HA | VSPACE_KIND_SNAPSHOT_ORG, .resizable = 1},
        {.mask = VSPACE_KIND_HA | VSPACE_KIND_FCACHE, .resizable = 0},
        {.mask = VSPACE_KIND_ALL, .resizable = 0},
        {.mask = VSPACE_KIND_HA | 8, .resizable = 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(c.resizable, VEXAVirtualSpaceImplIsResizable(c.mask));
    }

    VSPACE_CONF *pConfs = nullptr;
    // The result is the number of rows, 3, and the array has one more element with kind 0 as its
    // end mark. Kinds without a config are listed too, with a null pConfig.
    ASSERT_EQ(3, VEXAVirtualSpaceConfEnum(&pConfs));
    // The cache is the one kind with a ConfigGet slot, so a single call is made for the three
    // rows.
    EXPECT_EQ(1, gConfigGets);
    EXPECT_EQ(VSPACE_KIND_HA, pConfs[0].kind);
    EXPECT_EQ(nullptr, pConfs[0].pConfig);
    EXPECT_EQ(VSPACE_KIND_FCACHE, pConfs[2].kind);
    EXPECT_EQ(&gConfig, pConfs[2].pConfig);
    EXPECT_EQ(0, pConfs[3].kind);
    // Gives the config back through the ConfigFree slot of its kind, once, and passes over the
    // kinds whose config is null.
    VEXAVirtualSpaceConfFree(pConfs);
    EXPECT_EQ(std::vector<void *>{&gConfig}, gConfigFrees);

    EXPECT_EQ(&gConfig, VEXAVirtualSpaceImplConfigGet(VSPACE_KIND_FCACHE));
    EXPECT_EQ(nullptr, VEXAVirtualSpaceImplConfigGet(VSPACE_KIND_HA));
    const VSPACE_CONFSEARCH_INPUT input{.pSpace = nullptr, .pConfig = nullptr};
    // The search returns the pointer that the slot filled in. A kind without the slot gives null,
    // as a search that finds nothing would.
    EXPECT_EQ(&gConfig, VEXAVirtualSpaceImplConfSearch(VSPACE_KIND_FCACHE, &input));
    EXPECT_EQ(nullptr, VEXAVirtualSpaceImplConfSearch(VSPACE_KIND_HA, &input));
    EXPECT_EQ(nullptr, VEXAVirtualSpaceImplConfigFree(VSPACE_KIND_FCACHE, nullptr));
    // Still the one free from the enumeration: the null config passed just above did not reach the
    // slot.
    EXPECT_EQ(1u, gConfigFrees.size());
}

} // namespace
