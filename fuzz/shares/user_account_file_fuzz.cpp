// Account files as other programs and older releases left them: the
// password, shadow, user-setting, app-privilege and LDAP list files, loaded
// as the user build loads them, and their lines unpacked.
#include <fcntl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_scratch.h"
#include "user/user_int.h"
#include "vexa/user.h"
#include "vlibc/bdb.h"

namespace {

VLIBC_BDB *Fresh(const char *name)
{
    // Without O_TRUNC, accounts from an earlier input would still be found here, and a crash might
    // not repeat from its input alone.
    return VLIBCBdbOpen((fuzz::ScratchDir() + "/" + name).c_str(), O_RDWR | O_CREAT | O_TRUNC, 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace shares::internal;
    const std::string path = fuzz::InputFile(data, size);
    VEXA_USER_DB users = {Fresh("name.db"), Fresh("uid.db"), Fresh("misc.db"), Fresh("app.db"), Fresh("shadow.db")};
    if (users.name && users.uid && users.misc && users.appPrivilege && users.shadow) {
        // The uid database travels as the callback's argument, so one pass over the file can fill
        // both it and the name database.
        VEXADbBuildFromConf(users.name, path.c_str(), 7, PasswdLineInsert, users.uid);
        VEXADbBuildFromConf(users.name, path.c_str(), 2, LdapUserLineInsert, nullptr);
        VEXADbBuildFromConf(users.misc, path.c_str(), 3, nullptr, nullptr);
        VEXADbBuildFromConf(users.appPrivilege, path.c_str(), 2, AppPrivilegeLineInsert, nullptr);
        VEXADbBuildFromConf(users.shadow, path.c_str(), 9, ShadowLineInsert, nullptr);
        StoreCurrentId(users.uid, path.c_str(), "_@UID__INDEX@_", 1024, 5120, "#CURRENT_UID");
        // This comes after the shadow load, so the clearing works on records taken from this
        // input.
        VEXAUserDbClearPassword(users.shadow);
        char real[16];
        for (const char *key : {"ROOT", "ALICE", ""}) {
            VEXAUserDbCheckExist(&users, key, real, sizeof(real));
        }
    }
    for (VLIBC_BDB *db : {users.name, users.uid, users.misc, users.appPrivilege, users.shadow}) {
        if (db) {
            VLIBCBdbClose(db);
        }
    }
    // Each line unpacked as each kind of account line.
    const std::string text(reinterpret_cast<const char *>(data), size);
    size_t at = 0;
    // The bound includes the size itself, so empty text still gives one empty line: "a\n" gives
    // "a" at 0, then "" at 2, and at becomes 3, which ends the loop.
    while (at <= text.size()) {
        // With no newline left, find returns npos, the largest size_t, and min turns it into the
        // end of the text.
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        // The result is freed untested, since free accepts null; c_str() also means that a NUL
        // inside the line ends what the three parsers see.
        std::free(VEXAUserUnpackShadow(line.c_str()));
        std::free(VEXAUserUnpackPasswd(line.c_str()));
        std::free(VEXAUserUnpackSmbpasswd(line.c_str()));
        at = end + 1;
    }
    return 0;
}
