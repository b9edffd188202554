// The VPN client's connections take the new down script, which gives the
// routes back when a connection ends.
#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/file.h"
#include "vlibc/owner.h"

namespace {

// Walks the client's folder once and points the plugin setting of each matching file at the down
// script. The file's name decides the way: "ovpn_*.conf" takes a key and a value, "client_o*" a
// whole line. A failure is logged and the walk goes on, and the step returns 0 in every case.
constexpr const char *kClientDir = "/usr/vexa/etc/vexavpnclient/openvpn";
constexpr const char *kPlugin =
    "/lib/openvpn/openvpn-down-root.so /usr/vexa/etc.defaults/vexavpnclient/scripts/ip-down";
// The same value as kPlugin with the key in front; the two must change together.
constexpr const char *kPluginLine =
    "plugin /lib/openvpn/openvpn-down-root.so /usr/vexa/etc.defaults/vexavpnclient/scripts/ip-down";
// The folder and its slash take 36 bytes and the ending null one, which leaves 63 for a name.
constexpr int kPathBytes = 100;

void UpdateClientFile(const char *szPath)
{
    // Only a result of 0 leads to adding the line; any other result but 1 goes straight to the
    // log.
    const int replaced = VLIBCFileSetLine(szPath, "plugin", kPluginLine, 0);
    if (replaced == 1 ||
        (replaced == 0 && VLIBCFileAddLine(szPath, nullptr, kPluginLine, VLIBC_FILE_LINE_AFTER) == 1)) {
        return;
    }
    MIGRATION_LOG("Failed to Set line to file %s.", szPath);
}

} // namespace

int UpdateOpenVpnClientConf(void)
{
    vlibc::UniqueDir dir(opendir(kClientDir));
    if (!dir) {
        MIGRATION_LOG("Fail to open folder (%s) (%m)", kClientDir);
        return 0;
    }
    for (const dirent *entry; (entry = readdir(dir.get())) != nullptr;) {
        const std::string_view name(entry->d_name);
        char path[kPathBytes];
        // A name too long for the path is no file of the client's.
        if (std::snprintf(path, sizeof(path), "%s/%s", kClientDir, entry->d_name) >= kPathBytes ||
            VLIBCFileIsRegFile(path) != 1) {
            continue;
        }
        if (name.starts_with("ovpn_") && name.ends_with(".conf")) {
            if (VLIBCFileSetKeyValue(path, "plugin", kPlugin, nullptr) != 1) {
                MIGRATION_LOG("Failed to Set key %s to file %s.", "plugin", path);
            }
        } else if (name.starts_with("client_o")) {
            UpdateClientFile(path);
        }
    }
    return 0;
}
