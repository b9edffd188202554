// The syslog client and server settings move into one folder of their own,
// and the remains of the old syslog server package go.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "system_int.h"
#include "vexa/migration.h"
#include "vlibc/folder_tree.h"
#include "vlibc/proc.h"
#include "vlibc/rewrite.h"

using namespace migration::internal;

namespace {

constexpr const char *kSyslogDir = "/etc/vexasyslog";
constexpr const char *kOldClient = "/etc/vexasyslog.conf";
constexpr const char *kClient = "/etc/vexasyslog/client.conf";
constexpr const char *kPackageDir = "/var/packages/DazezoZevede";
constexpr const char *kOldServer = "/var/packages/DazezoZevede/etc/setting.conf";
constexpr const char *kServer = "/etc/vexasyslog/server.conf";
constexpr const char *kOldServerFiles = "/usr/vexa/etc/vexadazezozevede";

bool Exists(const char *szPath)
{
    return access(szPath, F_OK) == 0;
}

bool IsDir(const char *szPath)
{
    struct stat st;
    return stat(szPath, &st) == 0 && S_ISDIR(st.st_mode);
}

// The settings folder, readable by root alone; one that is there is fine.
bool MakeSyslogDir()
{
    // A folder made is on the disk before files move into it.
    if (mkdir(kSyslogDir, 0700) == 0 ? vlibc::SyncFolderOf(kSyslogDir) == 0 : errno == EEXIST) {
        return true;
    }
    MIGRATION_LOG("failed to mkdir /etc/vexasyslog [%m]");
    return false;
}

bool Move(const char *szFrom, const char *szTo)
{
    if (vlibc::LastingRename(-1, szFrom, szTo) != 0) {
        MIGRATION_LOG("failed to move %s", szFrom);
        return false;
    }
    return true;
}

bool UpdateClient()
{
    bool ok = true;
    if (Exists(kOldClient) || !Exists(kClient)) {
        ok = MakeSyslogDir() && Move(kOldClient, kClient);
    }
    for (const char *obsolete :
         {"/usr/vexa/etc/vexasyslog/system.conf", "/usr/vexa/etc/vexasyslog/client",
          "/usr/vexa/etc/vexasyslog/syslog.d", "/etc/syslog-ng/patterndb.d/vexasyslogclient.conf"}) {
        unlink(obsolete);
    }
    if (!ok) {
        MIGRATION_LOG("failed to update Syslog Client");
    }
    return ok;
}

// The notification settings, which follow the server settings.
constexpr struct {
    const char *from;
    const char *to;
} kNotifyMoves[] = {
    {"/var/packages/DazezoZevede/etc/notify.conf", "/etc/vexasyslog/notify.conf"},
    {"/var/packages/DazezoZevede/etc/notify.filter", "/etc/vexasyslog/notify.filter"},
};

bool UpdateServer()
{
    bool ok = true;
    if (IsDir(kPackageDir) && (Exists(kOldServer) || !Exists(kServer))) {
        ok = MakeSyslogDir() && Move(kOldServer, kServer);
        for (const auto &move : kNotifyMoves) {
            ok = ok && Move(move.from, move.to);
        }
    } else if (IsDir(kPackageDir)) {
        // The server settings in their place mark the half done, and a stop
        // right after their move left the notification settings in the
        // package, whose removal below would take them: they follow now.
        for (const auto &move : kNotifyMoves) {
            ok = ok && (!Exists(move.from) || Move(move.from, move.to));
        }
    }
    if (vlibc::RemoveTree(kOldServerFiles, VLIBC_HERE) != 0) {
        MIGRATION_LOG("failed to rm (%s)" VLIBC_ERR_SUFFIX, kOldServerFiles, VLIBC_ERR_ARGS);
        MIGRATION_LOG("failed to remove Syslog Server obsolete files");
    }
    if (VLIBCExec("/usr/vexa/bin/vexapkg", "uninstall", "DazezoZevede", nullptr, nullptr) != 0) {
        MIGRATION_LOG("failed to unistall package (Syslog Server)" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        MIGRATION_LOG("failed to uninstall Syslog Server package");
    }
    if (!ok) {
        MIGRATION_LOG("failed to update Syslog Server");
    }
    return ok;
}

} // namespace

int UpdateSyslogConf(void)
{
    const bool client = UpdateClient();
    const bool server = UpdateServer();
    return client && server ? 0 : -1;
}
