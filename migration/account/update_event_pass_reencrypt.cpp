// The scrambled password of the notification mail account in the form of
// this release.
#include <string>

#include "account_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"

using namespace migration::internal;

int UpdateEventPassReencrypt(void)
{
    char stored[4096] = "";
    if (VLIBCFileGetKeyValue(vlibc::kSystemSettings, "eventpasscrypted", stored, sizeof(stored), 0) <= 0) {
        return 0;
    }
    std::string encrypted;
    if (ReencryptStored(stored, encrypted) != 0) {
        return -1;
    }
    if (VLIBCFileSetKeyValue(vlibc::kSystemSettings, "eventpasscrypted", encrypted.c_str(), "%s=\"%s\"\n") < 0) {
        MIGRATION_LOG("VLIBCFileSetKeyValue failed");
        return -1;
    }
    return 0;
}
