// Record database files as found on the disk: any bytes opened as a btree
// file of the record library and walked over, as the share database and the
// account caches are read.
#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "vlibc/bdb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ClearScratch();
    const std::string path = fuzz::InputFile(data, size, "found.db");
    VLIBC_BDB *db = VLIBCBdbOpen(path.c_str(), O_RDONLY, 0);
    if (!db) {
        return 0;
    }
    void *key = nullptr;
    void *value = nullptr;
    size_t cbKey = 0, cbValue = 0;
    for (int type : {VLIBC_BDB_CURSOR_FIRST, VLIBC_BDB_CURSOR_LAST}) {
        VLIBCBdbCursorSetType(db, type);
        for (int i = 0; i < 1000 && VLIBCBdbCursorGet(db, 1, &key, &cbKey, &value, &cbValue) == 0; ++i) {
        }
    }
    for (const char *name : {"ADMIN", "#VEXA@SYNC@TIME", "public"}) {
        if (VLIBCBdbGet(db, name, std::char_traits<char>::length(name) + 1, &value, &cbValue) != 0) {
            continue;
        }
    }
    VLIBCBdbIsNeedToRebuild(db, 0);
    VLIBCBdbDataFree(key);
    VLIBCBdbDataFree(value);
    VLIBCBdbClose(db);
    return 0;
}
