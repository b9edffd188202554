// The time service of the new release keeps one server, the preferred one,
// and none of the old release's log, drift, clock driver and pool settings;
// the hourly ntpdate of the old crontab goes.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "system_int.h"
#include "vexa/migration.h"
#include "vexa/time_settings.h"
#include "vlibc/file.h"

using namespace migration::internal;

namespace {

constexpr const char *kNtpConf = "/etc/ntp.conf";
constexpr int kLineBytes = 128;

// The server line to keep, or false when the file could not be read for it
// (logged).
bool PreferredLine(char (&line)[kLineBytes])
{
    line[0] = '\0';
    const int prefer = VLIBCFileGetLine(kNtpConf, "prefer", line, sizeof(line), 0);
    if (prefer > 0) {
        return true;
    }
    if (prefer < 0) {
        MIGRATION_LOG("Failed to get prefer line in /etc/ntp.conf." VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        line[0] = '\0';
        return false;
    }
    char server[kLineBytes] = "";
    const int found = VLIBCFileGetLine(kNtpConf, "server", server, sizeof(server), 0);
    if (found < 0) {
        MIGRATION_LOG("Failed to get server line in /etc/ntp.conf." VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return false;
    }
    if (found > 0) {
        // A server line cut short would name another server: one that does
        // not fit with its mark counts as unreadable.
        const int n = std::snprintf(line, sizeof(line), "%s%s", server, " prefer");
        if (n < 0 || n >= kLineBytes) {
            MIGRATION_LOG("Failed to get server line in /etc/ntp.conf." VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
            line[0] = '\0';
            return false;
        }
    } else {
        std::snprintf(line, sizeof(line), "%s", "server 127.127.1.0 prefer");
    }
    return true;
}

// Every server line dropped and the preferred line put in place of the
// first line that still names "prefer", or at the end: one rewrite, so that
// the file never stands without a server.
bool KeepOnlyPreferred(const std::string &preferred)
{
    const int edited = EditFileText(kNtpConf, [&preferred](std::string &text) {
        std::string out;
        bool placed = false;
        for (size_t at = 0; at < text.size();) {
            const size_t nl = text.find('\n', at);
            const std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
            at = nl == std::string::npos ? text.size() : nl + 1;
            if (VLIBCFileLineMatch(line.c_str(), "server", 0) == 1) {
                continue;
            }
            if (!placed && VLIBCFileLineMatch(line.c_str(), "prefer", 0) == 1) {
                out += preferred + "\n";
                placed = true;
                continue;
            }
            out += line + "\n";
        }
        if (!placed) {
            out += preferred + "\n";
        }
        if (out == text) {
            return false;
        }
        text = std::move(out);
        return true;
    });
    if (edited < 0) {
        MIGRATION_LOG("Failed to remove server line in /etc/ntp.conf." VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return false;
    }
    return true;
}

// Every crontab line that runs ntpdate, whatever its arguments, in one
// rewrite: the scheduler's own removal takes only the first line whose
// command is exactly the one it is given. crond is not told: it is not
// running yet.
int RemoveNtpdateJobs()
{
    return EditFileText("/etc/crontab", [](std::string &text) {
        std::string out;
        for (size_t at = 0; at < text.size();) {
            const size_t nl = text.find('\n', at);
            const size_t end = nl == std::string::npos ? text.size() : nl + 1;
            const std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
            if (VLIBCFileLineMatch(line.c_str(), "/usr/sbin/ntpdate", 0) != 1) {
                out.append(text, at, end - at);
            }
            at = end;
        }
        if (out == text) {
            return false;
        }
        text = std::move(out);
        return true;
    });
}

} // namespace

int UpdateNtpConf(void)
{
    if (RemoveNtpdateJobs() < 0) {
        MIGRATION_LOG("Failed to remove ntpdate in /etc/crontab." VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
    }
    if (VLIBCFileIsRegFile(kNtpConf) != 1) {
        return 0;
    }
    if (VLIBTimeUpdateConf("logfile", nullptr) != 0) {
        MIGRATION_LOG("Failed to remove logfile in /etc/ntp.conf." VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
    }
    if (VLIBTimeUpdateConf("fudge", nullptr) != 0) {
        MIGRATION_LOG("Failed to remove fudge in /etc/ntp.conf." VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
    }
    if (VLIBTimeUpdateConf("driftfile", nullptr) != 0) {
        MIGRATION_LOG("Failed to remove driftfile in /etc/ntp.conf." VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
    }
    // Servers are dropped only when the one to keep is known: a file that
    // could not be read for it keeps all of them.
    char preferred[kLineBytes];
    if (PreferredLine(preferred)) {
        KeepOnlyPreferred(preferred);
    }
    if (VLIBTimeUpdateConf("includefile /etc/ntp.conf.pool", nullptr) != 0) {
        MIGRATION_LOG("Failed to remove includefile /etc/ntp.conf.pool");
        return 0;
    }
    unlink("/etc/ntp.conf.pool");
    return 0;
}
