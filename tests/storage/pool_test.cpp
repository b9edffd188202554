// The pool meta store: its slots as the operators walk them, the mends of
// Set (a duplicate after a free slot, the order of slot and header writes)
// and Delete, a damaged count, and the LV names of a pool.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "appliance_test.h"
#include "child_process.h"
#include "raid_fixture.h"
#include "space_fixture.h"
#include "vexa/pool.h"
#include "vexa/sblock.h"
#include "vlibc/error_state.h"
#include "vlibc/hash.h"
#include "vlibc/owner.h"

namespace {

constexpr const char *kVg = "/dev/vg1";
// The library opens the name vexa_vg_reserved_area under the volume group it is given. Here that
// is a plain file, so each test can write a store byte for byte and read it back the same way.
constexpr const char *kStore = "/dev/vg1/vexa_vg_reserved_area";

// Most significant byte first, as the header holds its numbers: Be(2) is 00 00 00 02. The braces
// build the string from four characters, so zero bytes stay in it, where a C string would end at
// the first one.
std::string Be(uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// The text may be at most 1024 bytes, since the subtraction is unsigned and would wrap for a
// longer one. "iscsi_0" gets 1017 zero bytes behind it.
std::string Field(const std::string &text)
{
    return text + std::string(1024 - text.size(), '\0');
}

// One entry of 2048 bytes in the file: a key field of 1024 and a value field of 1024. Both strings
// are held unpadded here and padded by Field.
struct Slot {
    std::string key;
    std::string value;
};

// A store with the header's count and the slots in file order, followed by
// `spare` zeroed slots.
std::string Store(uint32_t count, const std::vector<Slot> &slots, int spare = 2,
                  const char *magic = "VEXAMARK_POOL_META_SUPER_BLOCK", uint32_t version = 1)
{
    // The magic is padded to 64 bytes, then come version and count with 4 bytes each, so the
    // header takes 72 bytes and slot i starts at 72 + 2048 * i. The count is taken as given and
    // not checked against the slots, which lets a test write a wrong one.
    std::string img = std::string(magic) + std::string(64 - std::strlen(magic), '\0') + Be(version) + Be(count);
    for (const Slot &s : slots) {
        img += Field(s.key) + Field(s.value);
    }
    // With spare = 0 the file ends right behind the last slot given, which is what the tests of a
    // count that is too large need.
    img += std::string(static_cast<size_t>(spare) * 2048, '\0');
    return img;
}

std::string SlotKey(const std::string &img, int i)
{
    // The text ends at the first zero byte of the field. Slot 1 has its key at offset 2120; an
    // offset beyond the end of the image makes substr throw.
    return img.substr(72 + 2048 * i, 1024).c_str();
}
uint32_t Count(const std::string &img)
{
    // The count follows 64 bytes of magic and 4 of version. Bytes are read as unsigned, because a
    // signed 0xFF would extend its sign over the other bytes; the first is widened before the
    // shift so that it cannot run into the sign bit of an int.
    const auto *b = reinterpret_cast<const unsigned char *>(img.data() + 68);
    return static_cast<uint32_t>(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3];
}

class PoolMetaTest : public vexasim::ApplianceTest {
protected:
    void SetUp() override { app.MakeDirs(kVg); }

    static void Put(const std::string &img) { vexasim::Appliance::WriteFile(kStore, img); }

    // The value of the key, or "-" when the store answers 0, "!" on failure.
    static std::string Get(const char *key)
    {
        char buf[1024] = "";
        // A key without a value asks for the value of that key. The reverse, a value without a
        // key, asks for the key.
        const POOL_META_QUERY q = {key, nullptr};
        const int ret = VEXASpacePoolMetaGet(kVg, &q, buf, sizeof(buf));
        return ret == 1 ? buf : ret == 0 ? "-" : "!";
    }

    // The order of the members matters: handle and ops are cleared first, and only then does the
    // initializer of ret open the store and fill them. With ret declared first, the clearing would
    // wipe what the open had stored.
    struct Open {
        POOL_META_HANDLE handle{};
        POOL_META_OPERATOR ops{};
        int ret;
        explicit Open(int flags = O_RDWR) : ret(VEXASpacePoolMetaOpen(kVg, flags, &handle, &ops)) {}
        // Runs after a failed open too, so the handle has to be fit for closing in that case as
        // well.
        ~Open() { VEXASpacePoolMetaClose(&handle); }
    };
};

// From here on, in this process, moving a descriptor to offset 0 fails: the
// store's header can no longer be rewritten, while its slots (all past
// offset 72) still can.
void FailHeaderRewrites()
{
    // Each jump that does not match lands on the last instruction, which allows the call: 5 steps
    // on from the call number, 3 from the offset, 1 from the origin. Only lseek with offset 0 and
    // SEEK_SET falls through to the EIO answer. The offset is compared by one 32-bit word, which
    // is enough for stores this small.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_lseek, 0, 5),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SEEK_SET, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog prog = {static_cast<unsigned short>(sizeof(filter) / sizeof(filter[0])), filter};
    // Without PR_SET_NO_NEW_PRIVS the kernel refuses a filter from an unprivileged process. The
    // exit code 99 is none of the codes 0, 1 and 2 of the test's own child, so a filter that was
    // not installed cannot pass for a result.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) {
        _exit(99);
    }
}

TEST_F(PoolMetaTest, SetReusesTheFirstFreeSlotAndRaisesTheCount)
{
    // The count is 2 with three slots in the file: it tells the live entries, not the slots. A
    // walk has to go past the free slot to reach the second live one.
    Put(Store(2, {{"iscsi_0", "LUN-A"}, {"@deleted", "old"}, {"iscsi_2", "LUN-B"}}));
    {
        // The inner scope closes the handle before the file is read back.
        Open store;
        ASSERT_EQ(0, store.ret);
        EXPECT_EQ(0, store.ops.Set(&store.handle, "iscsi_1", "LUN-C"));
    }
    const std::string img = app.ReadFile(kStore);
    EXPECT_EQ("iscsi_1", SlotKey(img, 1));
    // The value field of slot 1, at 72 + 2048 + 1024 = 3144. The "old" left behind by the deleted
    // entry has to be gone.
    EXPECT_EQ("LUN-C", std::string(img.substr(72 + 2048 + 1024, 1024).c_str()));
    EXPECT_EQ(3u, Count(img));
    EXPECT_EQ("LUN-A", Get("iscsi_0"));
    EXPECT_EQ("LUN-B", Get("iscsi_2"));
    EXPECT_EQ("LUN-C", Get("iscsi_1"));
}

TEST_F(PoolMetaTest, SetAppendsAfterTheCountedSlotsWhenNoneIsFree)
{
    // One counted slot, then zeroed ones, so the new entry belongs into slot 1. Its key begins
    // with the whole text of "iscsi_0"; a comparison by prefix would take it for a duplicate and
    // refuse it.
    Put(Store(1, {{"iscsi_0", "LUN-A"}}));
    {
        Open store;
        ASSERT_EQ(0, store.ops.Set(&store.handle, "iscsi_0_cache_mode", "2"));
    }
    const std::string img = app.ReadFile(kStore);
    EXPECT_EQ("iscsi_0_cache_mode", SlotKey(img, 1));
    EXPECT_EQ(2u, Count(img));
}

TEST_F(PoolMetaTest, SetRefusesAKeyThatALiveSlotHasEvenAfterAFreeSlot)
{
    // iscsi_0 lies before the free slot and iscsi_2 behind it. The second is the harder case: a
    // Set that wrote to the free slot as soon as it met one would leave iscsi_2 in the store
    // twice.
    for (const char *key : {"iscsi_0", "iscsi_2"}) {
        SCOPED_TRACE(key);
        const std::string before = Store(2, {{"iscsi_0", "LUN-A"}, {"@deleted", ""}, {"iscsi_2", "LUN-B"}});
        Put(before);
        Open store;
        EXPECT_EQ(-1, store.ops.Set(&store.handle, key, "LUN-X"));
        EXPECT_EQ(VEXA_ERR_POOL_META_KEY_EXISTS, VLIBCErrorCodeGet());
        // The whole image is compared, so a refused Set may not have touched the free slot or the
        // header either.
        EXPECT_EQ(before, app.ReadFile(kStore));
    }
}

TEST_F(PoolMetaTest, SetOfTheFreeMarkIsRefused)
{
    Put(Store(0, {}));
    Open store;
    // A slot stored under this key would be counted by the header but passed over as free by each
    // walk, so the count would no longer match the live slots.
    EXPECT_EQ(-1, store.ops.Set(&store.handle, "@deleted", "x"));
    EXPECT_EQ(0u, Count(app.ReadFile(kStore)));
}

TEST_F(PoolMetaTest, AFailedHeaderRewriteLosesNoLiveEntry)
{
    struct Case {
        const char *name;
        std::vector<Slot> slots;
        uint32_t count;
        bool set; // Set iscsi_9, else Delete iscsi_0
        std::vector<std::pair<const char *, const char *>> after;
    };
    // In the first case a slot written while the count stays 2 would make iscsi_0 and iscsi_9 the
    // two live entries, and the walk would stop before iscsi_2. So after the failure the new key
    // must read as missing and the old ones must still be there. A failed Delete must likewise
    // leave iscsi_0 readable.
    const Case cases[] = {
        {.name = "set into a free slot before the last live one",
         .slots = {{"iscsi_0", "LUN-A"}, {"@deleted", ""}, {"iscsi_2", "LUN-B"}},
         .count = 2,
         .set = true,
         .after = {{"iscsi_0", "LUN-A"}, {"iscsi_2", "LUN-B"}, {"iscsi_9", "-"}}},
        {.name = "set after the counted slots",
         .slots = {{"iscsi_0", "LUN-A"}},
         .count = 1,
         .set = true,
         .after = {{"iscsi_0", "LUN-A"}, {"iscsi_9", "-"}}},
        {.name = "delete",
         .slots = {{"iscsi_0", "LUN-A"}, {"iscsi_2", "LUN-B"}},
         .count = 2,
         .set = false,
         .after = {{"iscsi_0", "LUN-A"}, {"iscsi_2", "LUN-B"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Put(Store(c.count, c.slots));
        // A seccomp filter cannot be taken off again, so it is installed in a child process; in
        // this one it would hit the tests that follow.
        const int status = storage_test::InChild([&] {
            Open store;
            if (store.ret != 0) {
                return 2;
            }
            // Installed after the open, so that only the operation under test meets the failing
            // header rewrite.
            FailHeaderRewrites();
            const int ret =
                c.set ? store.ops.Set(&store.handle, "iscsi_9", "LUN-Z") : store.ops.Delete(&store.handle, "iscsi_0");
            // The child answers 0 when the operation reported its failure, 1 when it did not, and
            // 2 when the store had not opened.
            return ret == -1 ? 0 : 1;
        });
        ASSERT_EQ(0, status);
        // Read in the parent, where no filter is active, so these checks see what the child left
        // in the file.
        EXPECT_EQ(c.count, Count(app.ReadFile(kStore)));
        for (const auto &[key, value] : c.after) {
            EXPECT_EQ(value, Get(key)) << key;
        }
    }
}

TEST_F(PoolMetaTest, LookupsSkipFreeSlotsAndStopAtTheCount)
{
    // A live-looking slot after the counted ones is not part of the store.
    Put(Store(2, {{"iscsi_0", "LUN-A"}, {"@deleted", "LUN-OLD"}, {"iscsi_2", "LUN-B"}, {"iscsi_3", "LUN-C"}}));
    // The walk takes iscsi_0 as the first live entry, skips the free slot without counting it,
    // takes iscsi_2 as the second and stops.
    EXPECT_EQ("LUN-B", Get("iscsi_2"));
    EXPECT_EQ("-", Get("iscsi_3"));

    char key[64] = "";
    const POOL_META_QUERY byValue = {nullptr, "LUN-B"};
    EXPECT_EQ(1, VEXASpacePoolMetaGet(kVg, &byValue, key, sizeof(key)));
    EXPECT_STREQ("iscsi_2", key);
    // A freed slot still holds its old value, so a search by value must check the key for the free
    // mark before it accepts a match.
    const POOL_META_QUERY freeValue = {nullptr, "LUN-OLD"};
    EXPECT_EQ(0, VEXASpacePoolMetaGet(kVg, &freeValue, key, sizeof(key)));
    // A query with neither side set finds nothing; it is not reported as a failure.
    const POOL_META_QUERY neither = {nullptr, nullptr};
    EXPECT_EQ(0, VEXASpacePoolMetaGet(kVg, &neither, key, sizeof(key)));

    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    ASSERT_EQ(0, VEXASpacePoolMetaEnum(kVg, hash.ptr()));
    EXPECT_EQ(2, VLIBCSzHashPairNum(hash.get()));
    EXPECT_STREQ("LUN-A", VLIBCSzHashGetValue(hash.get(), "iscsi_0"));
    EXPECT_STREQ("LUN-B", VLIBCSzHashGetValue(hash.get(), "iscsi_2"));
}

// An answer longer than the caller's buffer is refused, never handed out
// cut: a cut LUN name or LV name would stand for another one. The buffer is
// left empty so that a caller that misses the -1 finds no text in it.
TEST_F(PoolMetaTest, AnswerLongerThanTheBufferIsRefusedAndLeavesItEmpty)
{
    Put(Store(1, {{"iscsi_12", "LUN-LONG-NAME"}}));
    // The size has to cover the terminating zero: "LUN-LONG-NAME" has 13 characters and needs 14
    // bytes, "iscsi_12" has 8 and needs 9.
    struct Case {
        const char *name;
        POOL_META_QUERY query;
        int cbBuf;
        int result;
        const char *text;
    } cases[] = {
        {.name = "value just fits", .query = {"iscsi_12", nullptr}, .cbBuf = 14, .result = 1, .text = "LUN-LONG-NAME"},
        {.name = "value one byte short", .query = {"iscsi_12", nullptr}, .cbBuf = 13, .result = -1, .text = ""},
        {.name = "key just fits", .query = {nullptr, "LUN-LONG-NAME"}, .cbBuf = 9, .result = 1, .text = "iscsi_12"},
        {.name = "key one byte short", .query = {nullptr, "LUN-LONG-NAME"}, .cbBuf = 8, .result = -1, .text = ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char buf[32];
        // Filled with text first, so that an empty buffer afterwards proves the call emptied it.
        // The last byte is zero to keep the string comparison inside the buffer if the call writes
        // nothing.
        std::memset(buf, 'x', sizeof(buf));
        buf[sizeof(buf) - 1] = '\0';
        EXPECT_EQ(c.result, VEXASpacePoolMetaGet(kVg, &c.query, buf, c.cbBuf));
        EXPECT_STREQ(c.text, buf);
        if (c.result < 0) {
            EXPECT_EQ(VLIBC_ERR_BUFFER_TOO_SMALL, VLIBCErrorCodeGet());
        }
    }
}

TEST_F(PoolMetaTest, EveryOperationOfOneHandleStartsAtTheFirstSlot)
{
    Put(Store(2, {{"iscsi_0", "LUN-A"}, {"iscsi_1", "LUN-B"}}));
    Open store;
    char buf[64];
    ASSERT_EQ(1, store.ops.Get(&store.handle, "iscsi_1", buf, sizeof(buf)));
    // The Get before this one read up to slot 1. iscsi_0 lies in front of that place and is found
    // only if the handle goes back to the first slot.
    EXPECT_EQ(1, store.ops.Get(&store.handle, "iscsi_0", buf, sizeof(buf)));
    EXPECT_EQ(1, store.ops.Update(&store.handle, "iscsi_0", "LUN-A2"));
    EXPECT_EQ(1, store.ops.Delete(&store.handle, "iscsi_1"));
    // The Delete has just freed slot 1 and lowered the count to 1; this Set has to work from the
    // count as it now stands.
    EXPECT_EQ(0, store.ops.Set(&store.handle, "iscsi_5", "LUN-E"));
    EXPECT_EQ(1, store.ops.Get(&store.handle, "iscsi_5", buf, sizeof(buf)));
    EXPECT_STREQ("LUN-E", buf);
    // Get opens the store a second time while the first handle is still open, so the update must
    // already be in the file.
    EXPECT_EQ("LUN-A2", Get("iscsi_0"));
    EXPECT_EQ("-", Get("iscsi_1"));
}

TEST_F(PoolMetaTest, EmptyStoreAndMissingKeys)
{
    Put(Store(0, {}));
    EXPECT_EQ("-", Get("iscsi_0"));
    vlibc::OwnedHash hash(VLIBCSzHashAlloc(1024));
    ASSERT_EQ(0, VEXASpacePoolMetaEnum(kVg, hash.ptr()));
    EXPECT_EQ(0, VLIBCSzHashPairNum(hash.get()));

    Put(Store(1, {{"iscsi_0", "LUN-A"}}));
    // Delete answers 0 for a missing key and 1 for a removed one. The count may drop only in the
    // second case.
    EXPECT_EQ(0, VEXASpacePoolMetaDelete(kVg, "iscsi_7"));
    EXPECT_EQ(1u, Count(app.ReadFile(kStore)));
    Open store;
    // Update changes existing entries only; a missing key gives 0 and adds no slot.
    EXPECT_EQ(0, store.ops.Update(&store.handle, "iscsi_7", "x"));
    EXPECT_EQ(1, VEXASpacePoolMetaDelete(kVg, "iscsi_0"));
    EXPECT_EQ(0u, Count(app.ReadFile(kStore)));
    // Deleting marks the slot by its key and leaves it in place, so the slots behind it keep their
    // offsets.
    EXPECT_EQ("@deleted", SlotKey(app.ReadFile(kStore), 0));
}

TEST_F(PoolMetaTest, ACountBeyondTheStoreEndsTheWalkAtItsEnd)
{
    // The file holds just two slots, 4168 bytes in all. Running into its end counts as "not found"
    // and is logged, while the entries that are there stay readable.
    Put(Store(1000000, {{"iscsi_0", "LUN-A"}, {"@deleted", ""}}, 0));
    EXPECT_EQ("LUN-A", Get("iscsi_0"));
    EXPECT_EQ("-", Get("iscsi_1"));
    EXPECT_TRUE(app.Logged("pool meta count 1000000 of /dev/vg1/vexa_vg_reserved_area runs past the end"));

    // The largest count cannot grow: one more would read as an empty store.
    Put(Store(0xFFFFFFFF, {{"iscsi_0", "LUN-A"}}, 0));
    Open store;
    EXPECT_EQ(-1, store.ops.Set(&store.handle, "iscsi_1", "LUN-B"));
    EXPECT_EQ(0xFFFFFFFFu, Count(app.ReadFile(kStore)));
    EXPECT_EQ("LUN-A", Get("iscsi_0"));
}

TEST_F(PoolMetaTest, StoresThatDoNotOpen)
{
    struct Case {
        const char *name;
        std::string store;
        const char *logged;
    };
    // The cases fail one after the other in the order the header is laid out: magic, version,
    // count. Cut to 70 bytes, the header still has a whole magic and version but only two bytes of
    // the count.
    const Case cases[] = {
        {.name = "other magic",
         .store = Store(0, {}, 1, "VEXAMARK_POOL_META_SUPER_BLOCX"),
         .logged = "bad magic number: VEXAMARK_POOL_META_SUPER_BLOCX"},
        {.name = "version 2",
         .store = Store(0, {}, 1, "VEXAMARK_POOL_META_SUPER_BLOCK", 2),
         .logged = "failed to init pool meta operators, version: 2"},
        {.name = "short header", .store = Store(0, {}).substr(0, 70), .logged = "failed to read counts"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.store);
        Open store(O_RDONLY);
        EXPECT_EQ(-1, store.ret);
        // After a failed open the handle must hold no descriptor.
        EXPECT_EQ(-1, store.handle.fd);
        EXPECT_TRUE(app.Logged(c.logged));
    }
    POOL_META_HANDLE handle{};
    POOL_META_OPERATOR ops{};
    EXPECT_EQ(-1, VEXASpacePoolMetaOpen("/dev/vg9", O_RDONLY, &handle, &ops));
    EXPECT_TRUE(app.Logged("Failed to open path: /dev/vg9/vexa_vg_reserved_area"));
}

TEST_F(PoolMetaTest, LvNamesOfAPool)
{
    Put(Store(1, {{"iscsi_4", "LUN-Four"}}));
    vlibc::Owned<VEXA_BLOCK, VEXASpaceBlockFree> block(VEXASpaceBlockAlloc());
    block->spaceType = 1;
    std::strcpy(block->reference, "/volume2");
    struct Case {
        const char *lv;
        bool withBlock = false;
        int result;
        const char *path; // what the buffer holds after the call
        int kind = -7;    // -7: left as it was
        const char *logged = nullptr;
    };
    // The name "lv" carries no number, so its path can come only from the block. "volume_12" is
    // turned into a path from its text alone, and "iscsi_4" is looked up in the store. For
    // "iscsi_5", which the store lacks, the call still gives 0 and sets the kind but writes no
    // path, so a caller cannot take 0 to mean that the buffer was filled.
    const Case cases[] = {
        {.lv = "lv", .withBlock = true, .result = 0, .path = "/volume2", .kind = 1},
        {.lv = "lv", .result = -1, .path = "untouched", .logged = "bad parameters"},
        {.lv = "volume_12", .result = 0, .path = "/volume12", .kind = 1},
        {.lv = "iscsi_4", .result = 0, .path = "LUN-Four", .kind = 2},
        {.lv = "iscsi_5", .result = 0, .path = "untouched", .kind = 2},
        {.lv = "vexa_vg_reserved_area", .result = 0, .path = "untouched"},
        {.lv = "other_snap_1", .result = -1, .path = "untouched", .logged = "Unknown lv name 'other_snap_1'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lv);
        const POOL_LV_NAME_QUERY q = {c.withBlock ? block.get() : nullptr, c.lv, kVg};
        char buf[64] = "untouched";
        // The same start value as the default in Case, and none of the kinds expected here, so a
        // kind that was not written shows up.
        int kind = -7;
        EXPECT_EQ(c.result, VEXASpacePoolLvNameParse(&q, buf, sizeof(buf), &kind));
        EXPECT_STREQ(c.path, buf);
        EXPECT_EQ(c.kind, kind);
        if (c.logged) {
            EXPECT_TRUE(app.Logged(c.logged));
        }
    }
}

TEST_F(PoolMetaTest, NamesOfNewLvs)
{
    Put(Store(1, {{"iscsi_4", "LUN-Four"}}));
    // The pool's LUN LVs are numbered 0 and 2.
    app.MakeDirs("/tmp/space");
    app.WriteFile(
        "/tmp/space/space_mapping.xml",
        storage_test::SpaceMapOf(storage_test::PoolXml(
            {.vg = 1,
             .arrays = {"/dev/md2"},
             .luns = {{.reference = "LUN-A", .name = "iscsi_0"}, {.reference = "LUN-C", .name = "iscsi_2"}}})));
    // The array that the map above names for the pool, described with its one active member.
    storage_test::MdArray md2;
    md2.raidDisks = md2.activeDisks = 1;
    md2.members = {{.name = "sda3", .state = "in_sync", .slot = "0"}};
    storage_test::WriteArray(md2);
    // A name found in the store wins over the preset: LUN-Four stays iscsi_4 although iscsi_9 is
    // offered. The preset serves a LUN the store does not know, and an empty preset asks for the
    // lowest free number, 1 between 0 and 2. Volume names need no pool; a new LUN without a pool,
    // or with one that does not exist, fails.
    struct Case {
        const char *reference;
        const char *pool = kVg;
        const char *preset = nullptr;
        int result = 0;
        const char *name = "";
    } cases[] = {
        {.reference = "/volume12", .pool = nullptr, .name = "volume_12"},
        {.reference = "lv", .pool = nullptr, .name = "lv"},
        {.reference = "LUN-Four", .preset = "iscsi_9", .name = "iscsi_4"},
        {.reference = "LUN-New", .preset = "iscsi_9", .name = "iscsi_9"},
        {.reference = "LUN-New", .preset = "", .name = "iscsi_1"},
        {.reference = "LUN-New", .pool = nullptr, .result = -1},
        {.reference = "LUN-New", .pool = "/dev/vg7", .result = -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reference);
        const POOL_LV_NAME_REQUEST request{.szReference = c.reference, .szPoolPath = c.pool, .szPresetName = c.preset};
        char buf[64] = "";
        ASSERT_EQ(c.result, VEXASpacePoolLvNameGenerate(&request, buf, sizeof(buf)));
        EXPECT_STREQ(c.name, buf);
    }
    EXPECT_TRUE(app.Logged("Failed to get space info: space path='/dev/vg7'"));
}

} // namespace
