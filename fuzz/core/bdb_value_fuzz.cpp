// Values of record database files: any keys and values stored, read back
// plain, walked over with and without the hidden records, and the hidden
// sync-time records with values of any length, as another program or an
// older release may have left them.
//
// Input: records, each a length byte and the key, a length byte and the
// value (a key beginning with "#" is hidden).
#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "vlibc/bdb.h"
#include "vlibc/list.h"

namespace {

// What the file should hold after the stores: the last value of each key.
using Expected = std::map<std::string, std::string>;

void Walk(VLIBC_BDB *db, int type, int skipHidden)
{
    void *key = nullptr;
    void *value = nullptr;
    size_t cbKey = 0, cbValue = 0;
    VLIBCBdbCursorSetType(db, type);
    for (int i = 0; i < 300 && VLIBCBdbCursorGet(db, skipHidden, &key, &cbKey, &value, &cbValue) == 0; ++i) {
    }
    VLIBCBdbDataFree(key);
    VLIBCBdbDataFree(value);
}

void Check(VLIBC_BDB *db, const Expected &expected)
{
    for (const auto &[key, value] : expected) {
        void *got = nullptr;
        size_t cbGot = 0;
        // The plain value comes back, with its length.
        if (VLIBCBdbGet(db, key.data(), key.size(), &got, &cbGot) != 0 || cbGot != value.size() ||
            std::memcmp(got, value.data(), value.size()) != 0) {
            std::abort();
        }
        VLIBCBdbDataFree(got);
    }
    for (int type = VLIBC_BDB_CURSOR_FIRST; type <= VLIBC_BDB_CURSOR_PREV; ++type) {
        Walk(db, type, 1);
        Walk(db, type, 0);
    }
    void *sync = nullptr;
    if (VLIBCBdbConfSyncTimeGet(db, &sync) == 0) {
        VLIBCBdbDataFree(sync);
    }
    VLIBCBdbIsNeedToRebuild(db, 1234);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ClearScratch();
    const std::string path = fuzz::ScratchDir() + "/records.db";
    VLIBC_BDB *db = VLIBCBdbOpen(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0);
    if (!db) {
        std::abort();
    }
    fuzz::Input in(data, size);
    Expected expected;
    VLIBC_SZ_LIST *list = VLIBCSzListAlloc(512);
    while (!in.Rest().empty()) {
        const std::string key(in.Take(in.Byte() % 64));
        const std::string value(in.Take(in.Byte()));
        if (!key.empty() && !value.empty() &&
            VLIBCBdbSet(db, key.data(), key.size(), value.data(), value.size()) == 0) {
            expected[key] = value;
        }
        if (list) {
            VLIBCSzListPush(&list, value.c_str());
        }
        if (!key.empty() && (key.size() & 1)) {
            VLIBCBdbDelete(db, key.data(), key.size());
            expected.erase(key);
        }
    }
    if (list && list->count > 0) {
        // Stored under "LIST" and "#META" with their NULs, replacing what
        // the records gave those keys.
        VLIBCListDBSet1(db, "list", list, 0);
        VLIBCListDBSet1(db, "meta", list, 1);
        expected.erase(std::string("LIST", 5));
        expected.erase(std::string("#META", 6));
    }
    VLIBCSzListFree(list);
    Check(db, expected);
    VLIBCBdbClose(db);

    // A database that the open made and nothing was ever written to is
    // taken away by its close: only an empty one may be missing.
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
        if (!expected.empty()) {
            std::abort();
        }
        return 0;
    }
    // The same file read again by another opener.
    db = VLIBCBdbOpen(path.c_str(), O_RDONLY, 0);
    if (!db) {
        std::abort();
    }
    Check(db, expected);
    VLIBCBdbClose(db);
    return 0;
}
