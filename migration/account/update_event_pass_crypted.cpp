// The password of the notification mail account is stored scrambled, no
// longer in the clear.
#include <string>
#include <vector>

#include "account_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/conf.h"
#include "vlibc/file.h"
#include "vlibc/scrambler.h"

using namespace migration::internal;

int UpdateEventPassCrypted(void)
{
    char plain[4095] = "";
    if (VLIBCFileGetKeyValue(vlibc::kSystemSettings, "eventpass", plain, sizeof(plain), 0) <= 0) {
        return 0;
    }
    // The whole scrambled text is coded: a scrambled byte may be 0, and a
    // code that stopped there would keep only the front of the password.
    const std::string text(plain);
    std::vector<char> crypted((text.size() + 2) / 3 * 4 + 1);
    if (!VLIBCryptSzEncrypt(plain, crypted.data(), static_cast<int>(crypted.size())) ||
        VLIBCFileSetKeyValue(vlibc::kSystemSettings, "eventpasscrypted", crypted.data(), "%s=\"%s\"\n") < 0) {
        MIGRATION_LOG("VLIBCFileSetKeyValue failed");
        return -1;
    }
    if (VLIBCFileRemoveKey(vlibc::kSystemSettings, "eventpass") < 0) {
        MIGRATION_LOG("VLIBCFileRemoveKey failed");
        return -1;
    }
    return 0;
}
