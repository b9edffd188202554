// The PHP settings and extensions move into "/etc/php/conf.d": directives
// the new PHP refuses are dropped, the old opcode cache's switch becomes the
// new one's, and the extensions of the old release give way to those of the
// new.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/file.h"
#include "vlibc/proc.h"

namespace {

constexpr const char *kConfD = "/etc/php/conf.d";
constexpr const char *kOldSettings = "/usr/vexa/etc/php/user-setting.ini";
constexpr const char *kOldExtensions = "/usr/vexa/etc/php/extension.ini";
constexpr const char *kSettings = "/etc/php/conf.d/user-settings.ini";
constexpr const char *kExtensions = "/etc/php/conf.d/extensions.ini";

bool Exists(const char *szPath)
{
    return access(szPath, F_OK) == 0;
}

// The lines holding each pattern deleted, in order: false when sed failed.
bool DeleteLines(const char *szFile, std::initializer_list<const char *> scripts)
{
    for (const char *script : scripts) {
        if (VLIBCExec("/bin/sed", "-i", script, szFile, nullptr) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

int UpdatePhpConfD(void)
{
    if (VLIBCExec("/bin/mkdir", "-p", kConfD, nullptr, nullptr) != 0) {
        MIGRATION_LOG("failed to mkdir %s [%m]" VLIBC_ERR_SUFFIX, kConfD, VLIBC_ERR_ARGS);
        return -1;
    }
    // The settings are moved and the extensions copied: the pair of the
    // two says the work is done.
    if (!Exists(kOldSettings) && Exists(kOldExtensions)) {
        return 0;
    }
    if (std::rename(kOldSettings, kSettings) != 0) {
        MIGRATION_LOG("failed to move %s [%m]", kOldSettings);
        return -1;
    }
    if (VLIBCExec("/bin/cp", "-f", kOldExtensions, kExtensions, nullptr) != 0) {
        MIGRATION_LOG("failed to copy %s [%m]" VLIBC_ERR_SUFFIX, kOldExtensions, VLIBC_ERR_ARGS);
        return -1;
    }
    if (!DeleteLines(kSettings, {"/register_globals/d", "/safe_mode_exec_dir/d"})) {
        return -1;
    }

    char apc[128] = "";
    if (VLIBCFileGetKeyValue(kSettings, "apc.enabled", apc, sizeof(apc), 0) <= 0) {
        MIGRATION_LOG("failed to get %s [%m]" VLIBC_ERR_SUFFIX, "apc.enabled", VLIBC_ERR_ARGS);
        return -1;
    }
    const int enabled = static_cast<int>(std::strtol(apc, nullptr, 10));
    for (const char *key : {"opcache.enable", "opcache.enable_cli"}) {
        char line[128];
        std::snprintf(line, sizeof(line), "%s = %d", key, enabled);
        if (VLIBCFileAddLine(kSettings, nullptr, line, VLIBC_FILE_LINE_AFTER) < 1) {
            MIGRATION_LOG("failed to set %s [%m]" VLIBC_ERR_SUFFIX, key, VLIBC_ERR_ARGS);
            return -1;
        }
    }

    if (!DeleteLines(kExtensions, {"/apc.so/d", "/eaccelerator.so/d", "/intl.so/d", "/mbstring.so/d", "/mysql/d"})) {
        return -1;
    }
    if (VLIBCFileAddLine(kExtensions, nullptr, "extension = apcu.so\nextension = bz2.so", VLIBC_FILE_LINE_AFTER) < 1) {
        MIGRATION_LOG("failed to add apcu.so and bz2.so [%m]" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    return 0;
}
