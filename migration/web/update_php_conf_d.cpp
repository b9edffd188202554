// The PHP settings and extensions move into "/etc/php/conf.d": directives
// the new PHP refuses are dropped, the old opcode cache's switch becomes the
// new one's, and the extensions of the old release give way to those of the
// new.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>

#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/file.h"
#include "vlibc/file_copy.h"
#include "vlibc/folder_tree.h"
#include "vlibc/owner.h"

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

} // namespace

int UpdatePhpConfD(void)
{
    if (vlibc::MakeDirs(kConfD, VLIBC_HERE) != 0) {
        MIGRATION_LOG("failed to mkdir %s [%m]" VLIBC_ERR_SUFFIX, kConfD, VLIBC_ERR_ARGS);
        return -1;
    }
    // The settings are moved and the extensions copied: the pair of the
    // two says the work is done.
    if (!Exists(kOldSettings) && Exists(kOldExtensions)) {
        return 0;
    }
    if (!Exists(kOldSettings)) {
        errno = ENOENT;
        MIGRATION_LOG("failed to move %s [%m]", kOldSettings);
        return -1;
    }
    // Both files are converted aside and put in place whole, and only then
    // is the old settings file taken away: a run that cannot finish (a full
    // disk, a file in the way) leaves the old files for the next run to
    // convert again, and the new ones either absent or converted.
    const vlibc::ScratchDir scratch("/tmp/php_conf_d.XXXXXX");
    if (!scratch.Ok()) {
        MIGRATION_LOG("failed to make a scratch folder [%m]");
        return -1;
    }
    const std::string settings = scratch.File("user-settings.ini");
    const std::string extensions = scratch.File("extensions.ini");
    if (vlibc::CopyFile(kOldSettings, settings.c_str(), vlibc::CopyMode::Preserve, VLIBC_HERE) != 0) {
        MIGRATION_LOG("failed to move %s [%m]", kOldSettings);
        return -1;
    }
    if (vlibc::CopyFile(kOldExtensions, extensions.c_str(), vlibc::CopyMode::Plain, VLIBC_HERE) != 0) {
        MIGRATION_LOG("failed to copy %s [%m]" VLIBC_ERR_SUFFIX, kOldExtensions, VLIBC_ERR_ARGS);
        return -1;
    }
    if (migration::internal::DeleteMatchingLines(settings.c_str(), {"register_globals", "safe_mode_exec_dir"}) != 0) {
        return -1;
    }

    char apc[128] = "";
    if (VLIBCFileGetKeyValue(settings.c_str(), "apc.enabled", apc, sizeof(apc), 0) <= 0) {
        MIGRATION_LOG("failed to get %s [%m]" VLIBC_ERR_SUFFIX, "apc.enabled", VLIBC_ERR_ARGS);
        return -1;
    }
    const int enabled = static_cast<int>(std::strtol(apc, nullptr, 10));
    for (const char *key : {"opcache.enable", "opcache.enable_cli"}) {
        char line[128];
        std::snprintf(line, sizeof(line), "%s = %d", key, enabled);
        if (VLIBCFileAddLine(settings.c_str(), nullptr, line, VLIBC_FILE_LINE_AFTER) < 1) {
            MIGRATION_LOG("failed to set %s [%m]" VLIBC_ERR_SUFFIX, key, VLIBC_ERR_ARGS);
            return -1;
        }
    }

    if (migration::internal::DeleteMatchingLines(
            extensions.c_str(), {"apc.so", "eaccelerator.so", "intl.so", "mbstring.so", "mysql"}) != 0) {
        return -1;
    }
    if (VLIBCFileAddLine(extensions.c_str(), nullptr, "extension = apcu.so\nextension = bz2.so",
                         VLIBC_FILE_LINE_AFTER) < 1) {
        MIGRATION_LOG("failed to add apcu.so and bz2.so [%m]" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }

    for (const auto &[from, to] :
         {std::pair{settings.c_str(), kSettings}, std::pair{extensions.c_str(), kExtensions}}) {
        if (vlibc::MoveFile(from, to, VLIBC_HERE) != 0) {
            MIGRATION_LOG("failed to move %s [%m]" VLIBC_ERR_SUFFIX, to, VLIBC_ERR_ARGS);
            return -1;
        }
    }
    if (unlink(kOldSettings) != 0) {
        MIGRATION_LOG("failed to move %s [%m]", kOldSettings);
        return -1;
    }
    return 0;
}
