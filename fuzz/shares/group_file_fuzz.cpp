// Group files and the LDAP client's group list, loaded as the group build
// loads them, members checked against a small fixed user cache.
#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "group/group_int.h"
#include "vexa/group.h"
#include "vexa/user.h"
#include "vlibc/bdb.h"

namespace {

// The users members are checked against: built once per process.
VEXA_USER_DB *Users()
{
    // The lambda runs on the first call only; later calls return the same pointer, and both
    // handles stay open until the process ends, so no input pays for the build again.
    static VEXA_USER_DB *users = [] {
        const std::string passwd = fuzz::ScratchDir() + "/passwd";
        static const char kPasswd[] = "root:x:0:0::/:/bin/sh\nAlice:x:1026:100::/:/bin/sh\nbob:x:1027:100::/:/bin/sh\n";
        // The size less one leaves out the literal's terminating NUL, so the file ends with bob's
        // newline.
        fuzz::InputFile(reinterpret_cast<const uint8_t *>(kPasswd), sizeof(kPasswd) - 1, "passwd");
        static VEXA_USER_DB db = {};
        db.name = VLIBCBdbOpen((fuzz::ScratchDir() + "/users.db").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0);
        db.uid = VLIBCBdbOpen((fuzz::ScratchDir() + "/uids.db").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0);
        if (!db.name || !db.uid) {
            std::abort();
        }
        VEXADbBuildFromConf(db.name, passwd.c_str(), 7, shares::internal::PasswdLineInsert, db.uid);
        return &db;
    }();
    return users;
}

VLIBC_BDB *Fresh(const char *name)
{
    // O_TRUNC empties a database left by the previous input, so each run depends on its own bytes
    // alone.
    return VLIBCBdbOpen((fuzz::ScratchDir() + "/" + name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace shares::internal;
    VEXA_USER_DB *users = Users();
    const std::string path = fuzz::InputFile(data, size);
    VEXA_GROUP_DB groups = {Fresh("group.db"), Fresh("gid.db"), Fresh("desc.db")};
    if (groups.name && groups.id && groups.desc) {
        // GroupLineInsert gets the user cache and the gid database through one untyped pointer, so
        // this struct must outlive the build call below.
        GroupLineData lineData{users, groups.id};
        VEXADbBuildFromConf(groups.name, path.c_str(), 4, GroupLineInsert, &lineData);
        // The same file goes into the name database a second time, so these lines can meet keys
        // that the first pass stored.
        VEXADbBuildFromConf(groups.name, path.c_str(), 2, LdapGroupLineInsert, nullptr);
        VEXADbBuildFromConf(groups.desc, path.c_str(), 2, nullptr, nullptr);
        StoreCurrentId(groups.id, path.c_str(), "_@GID__INDEX@_", 65536, 95536, "#CURRENT_GID");
        char real[16];
        for (const char *key : {"USERS", "STAFF", ""}) {
            VEXAGroupDbCheckExist(&groups, key, real, sizeof(real));
        }
    }
    // Each handle is tested on its own, because one failed open skips the loading but leaves the
    // others to be closed.
    for (VLIBC_BDB *db : {groups.name, groups.id, groups.desc}) {
        if (db) {
            VLIBCBdbClose(db);
        }
    }
    return 0;
}
