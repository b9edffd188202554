// Record database files damaged on the disk: each kind of damage that would
// make the record library read outside its pages or loop is refused when the
// file is opened, as a file of another format is (VLIBC_ERR_DB_FORMAT; the file moved
// aside by an open to write), and the undamaged file still opens and reads.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vlibc/bdb.h"
#include "vlibc/error_state.h"
#include "vlibc/owner.h"

namespace {

std::string Read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void Write(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

uint32_t U32(const std::string &b, size_t at)
{
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
uint16_t U16(const std::string &b, size_t at)
{
    uint16_t v;
    std::memcpy(&v, b.data() + at, 2);
    return v;
}
void Put32(std::string &b, size_t at, uint32_t v)
{
    std::memcpy(b.data() + at, &v, 4);
}
void Put16(std::string &b, size_t at, uint16_t v)
{
    std::memcpy(b.data() + at, &v, 2);
}

// Where things lie in a btree file of the library: the page size, the root
// (page 1, an internal page here), its first child (a leaf), and the leaf
// item whose value lies on overflow pages.
struct Layout {
    size_t psize;
    size_t root;
    size_t leaf;
    size_t bigItem; // file offset of the leaf item with the big value
};

Layout Locate(const std::string &b)
{
    Layout l{};
    l.psize = U32(b, 8);
    l.root = l.psize;
    const size_t firstItem = l.root + U16(b, l.root + 20);
    l.leaf = U32(b, firstItem + 4) * l.psize;
    // The first leaf of the chain that holds an item with a big value.
    for (size_t page = l.leaf; page != 0 && l.bigItem == 0; page = U32(b, page + 8) * l.psize) {
        for (size_t i = 20; i < U16(b, page + 16); i += 2) {
            const size_t at = page + U16(b, page + i);
            if (b[at + 8] & 0x01) {
                l.bigItem = at;
                break;
            }
        }
    }
    return l;
}

TEST(BdbDamagedFileTest, DamageThatWouldMisleadTheLibraryIsRefusedAtOpening)
{
    vlibc::ScratchDir dir(std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/bdbdamage.XXXXXX");
    ASSERT_FALSE(dir.Path().empty());
    const std::string path = dir.Path() + "/shares.db";

    // Enough records for an internal root, and one value on overflow pages.
    VLIBC_BDB *db = VLIBCBdbOpen(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0);
    ASSERT_NE(nullptr, db);
    for (int i = 0; i < 500; ++i) {
        const std::string key = "share" + std::to_string(1000 + i);
        const std::string value = i == 3 ? std::string(10000, 'v') : "path=/volume1/" + key;
        ASSERT_EQ(0, VLIBCBdbSet(db, key.data(), key.size(), value.data(), value.size()));
    }
    ASSERT_EQ(0, VLIBCBdbClose(db));
    const std::string sound = Read(path);
    const Layout l = Locate(sound);
    ASSERT_EQ(0x01u, U32(sound, l.root + 12) & 0x1F) << "the root is an internal page";
    ASSERT_NE(0u, l.bigItem);

    struct Case {
        const char *name;
        std::function<void(std::string &)> damage;
        bool otherFormat = false;
    } cases[] = {
        {"nothing", [](std::string &) {}},
        {"another format's meta page", [](std::string &b) { Put32(b, 0, 0x00061561); }, true},
        {"cut inside a page", [&](std::string &b) { b.resize(b.size() - l.psize / 2); }},
        {"a page size the library does not use", [](std::string &b) { Put32(b, 8, 100); }},
        {"the root's index past its free space",
         [&](std::string &b) { Put16(b, l.root + 16, static_cast<uint16_t>(U16(b, l.root + 18) + 2)); }},
        {"an item offset past the page",
         [&](std::string &b) { Put16(b, l.leaf + 20, static_cast<uint16_t>(l.psize - 2)); }},
        {"a key size past the page",
         [&](std::string &b) { Put32(b, l.leaf + U16(b, l.leaf + 20), static_cast<uint32_t>(l.psize)); }},
        {"a child page past the file",
         [&](std::string &b) {
             Put32(b, l.root + U16(b, l.root + 20) + 4, static_cast<uint32_t>(b.size() / l.psize));
         }},
        {"a child that is the root itself", [&](std::string &b) { Put32(b, l.root + U16(b, l.root + 20) + 4, 1); }},
        {"a leaf chained to itself",
         [&](std::string &b) { Put32(b, l.leaf + 8, static_cast<uint32_t>(l.leaf / l.psize)); }},
        {"an overflow chain leaving the file",
         [&](std::string &b) { Put32(b, l.bigItem + 9 + U32(b, l.bigItem), static_cast<uint32_t>(b.size())); }},
        {"an overflow chain shorter than its value",
         [&](std::string &b) { Put32(b, U32(b, l.bigItem + 9 + U32(b, l.bigItem)) * l.psize + 8, 0); }},
    };
    // The files set aside beside the database.
    const auto Aside = [&] {
        std::vector<std::string> found;
        if (DIR *d = opendir(dir.Path().c_str())) {
            while (dirent *e = readdir(d)) {
                if (std::strncmp(e->d_name, "shares.db.", 10) == 0) {
                    found.push_back(dir.Path() + "/" + e->d_name);
                }
            }
            closedir(d);
        }
        return found;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = sound;
        c.damage(bytes);
        Write(path, bytes);
        const bool damaged = bytes != sound;
        db = VLIBCBdbOpen(path.c_str(), O_RDONLY, 0);
        EXPECT_EQ(!damaged, db != nullptr);
        if (db) {
            void *value = nullptr;
            size_t cbValue = 0;
            EXPECT_EQ(0, VLIBCBdbGet(db, "share1003", 9, &value, &cbValue));
            EXPECT_EQ(10000u, cbValue);
            VLIBCBdbDataFree(value);
            VLIBCBdbClose(db);
            continue;
        }
        std::vector<std::string> aside = Aside();
        if (!c.otherFormat) {
            // A damaged file of this format stays where it is, unchanged.
            EXPECT_EQ(VLIBC_ERR_BDB_READ, VLIBCErrorCodeGet());
            EXPECT_EQ(bytes, Read(path));
            EXPECT_TRUE(aside.empty());
            continue;
        }
        // Another format's file is left where it is by an open to read, and
        // set aside beside itself, not removed, by an open to write.
        EXPECT_EQ(VLIBC_ERR_DB_FORMAT, VLIBCErrorCodeGet());
        EXPECT_EQ(bytes, Read(path));
        EXPECT_TRUE(aside.empty());
        VLIBCErrorCodeSet(0);
        EXPECT_EQ(nullptr, VLIBCBdbOpen(path.c_str(), O_RDWR, 0));
        EXPECT_EQ(VLIBC_ERR_DB_FORMAT, VLIBCErrorCodeGet());
        aside = Aside();
        EXPECT_NE(0, access(path.c_str(), F_OK));
        ASSERT_EQ(1u, aside.size());
        EXPECT_EQ(bytes, Read(aside[0]));
        unlink(aside[0].c_str());
    }
}

} // namespace
