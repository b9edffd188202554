// Records of the account caches as a file someone else wrote may hold them:
// a name record's value read back by the lookups, a shadow record's value
// rewritten by the password clearing.
#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "vexa/group.h"
#include "vexa/user.h"
#include "vlibc/bdb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string path = fuzz::ScratchDir() + "/record.db";
    VLIBC_BDB *db = VLIBCBdbOpen(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0);
    if (!db) {
        return 0;
    }
    VLIBCBdbSet(db, "ALICE", 6, data, size);
    VEXA_USER_DB users = {};
    users.name = db;
    VEXA_GROUP_DB groups = {};
    groups.name = db;
    for (int cb : {1, 6, 64}) {
        char real[64];
        VEXAUserDbCheckExist(&users, "ALICE", real, cb);
        VEXAGroupDbCheckExist(&groups, "ALICE", real, cb);
    }
    VEXAUserDbClearPassword(db);
    VLIBCBdbClose(db);
    return 0;
}
