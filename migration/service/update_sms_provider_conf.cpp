// The SMS provider Orange is gone: its section goes, and an account that
// used it is switched off and moved to the default provider without the
// old login.
#include <cstring>

#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/hash.h"
#include "vlibc/owner.h"
#include "vlibc/section.h"

namespace {

constexpr const char *kSmsConf = "/usr/vexa/etc/vexasms.conf";
constexpr const char *kSection = "vexasms";
constexpr const char *kPairFormat = "\t%s=\"%s\"\n";

} // namespace

int UpdateSmsProviderConf(void)
{
    if (VLIBCFileRemoveSection(kSmsConf, "Orange") < 0) {
        MIGRATION_LOG("Failed to remove section [%s] from %s" VLIBC_ERR_SUFFIX, "Orange", kSmsConf, VLIBC_ERR_ARGS);
        return -1;
    }
    char server[64] = "";
    if (VLIBCFileGetSectionValue(kSmsConf, kSection, "server", server, sizeof(server)) != 0) {
        MIGRATION_LOG("Failed to get section value [%s] from %s in %s" VLIBC_ERR_SUFFIX, "server", kSection, kSmsConf,
                      VLIBC_ERR_ARGS);
        return -1;
    }
    if (std::strcmp(server, "Orange") != 0) {
        return 0;
    }
    // The four values change in one rewrite: a stop in between would leave
    // an account that still names Orange but has lost its login.
    constexpr const char *kPairs[][2] = {{"sms_enable", "no"}, {"server", "clickatell"}, {"user", ""}, {"passwd", ""}};
    vlibc::OwnedHash section(VLIBCSzHashAlloc(1024));
    if (!section || VLIBCFileGetSection(kSmsConf, kSection, section.ptr()) <= 0) {
        MIGRATION_LOG("Failed to set section value [%s] from %s in %s" VLIBC_ERR_SUFFIX, kPairs[0][0], kSection,
                      kSmsConf, VLIBC_ERR_ARGS);
        return -1;
    }
    for (const auto &pair : kPairs) {
        if (VLIBCSzHashSetValue(section.ptr(), pair[0], pair[1]) < 0) {
            MIGRATION_LOG("Failed to set section value [%s] from %s in %s" VLIBC_ERR_SUFFIX, pair[0], kSection,
                          kSmsConf, VLIBC_ERR_ARGS);
            return -1;
        }
    }
    // The other pairs go back as they were read, a carriage return inside a
    // value included.
    if (migration::internal::SetReadSection(kSmsConf, kSection, section.get(), kPairFormat) < 1) {
        MIGRATION_LOG("Failed to set section value [%s] from %s in %s" VLIBC_ERR_SUFFIX, kPairs[0][0], kSection,
                      kSmsConf, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
