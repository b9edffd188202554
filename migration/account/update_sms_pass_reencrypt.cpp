// The scrambled password of the SMS service account in the form of this
// release.
#include <string>

#include "account_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/error_state.h"
#include "vlibc/file.h"
#include "vlibc/section.h"

using namespace migration::internal;

int UpdateSmsPassReencrypt(void)
{
    constexpr const char *kSmsConf = "/usr/vexa/etc/vexasms.conf";
    if (VLIBCFileIsRegFile(kSmsConf) != 1) {
        return 0;
    }
    char stored[4095] = "";
    if (VLIBCFileGetSectionValue(kSmsConf, "vexasms", "passwd", stored, sizeof(stored)) != 0) {
        // The code is read before any other library call can replace it. A missing key or section
        // means there is no password to convert, so the step succeeds; another read error fails
        // it.
        const int code = VLIBCErrorCodeGet();
        return code == VLIBC_ERR_NOT_FOUND || code == VLIBC_ERR_SECTION_NOT_FOUND ? 0 : -1;
    }
    std::string encrypted;
    // The file is written only after this succeeds, so a failure here leaves the stored password
    // as it was.
    if (ReencryptStored(stored, encrypted) != 0) {
        return -1;
    }
    if (VLIBCFileSetSectionValue(kSmsConf, "vexasms", "passwd", encrypted.c_str(), "%s=\"%s\"\n") != 0) {
        MIGRATION_LOG("VLIBCFileSetKeyValue failed");
        return -1;
    }
    return 0;
}
