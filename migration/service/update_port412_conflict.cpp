// Every service port that an older release let the administrator put on
// the now reserved port 412 is reset to its default.
#include "vexa/migration.h"
#include "vexa/migration_service.h"

namespace {

struct Port412Reset {
    const char *service; // as the notification names it
    const char *key;     // of "/etc/vexainfo.conf"
    const char *port;    // the default
};

constexpr Port412Reset kPorts[] = {
    {"KRM", "admin_port", "5000"},   {"KRM", "secure_admin_port", "5001"},
    {"HTTP", "httpport", "80"},      {"HTTPS", "httpsport", "0"},
    {"FTP", "ftpport", "21"},        {"SFTP", "sftpPort", "22"},
    {"Syslog", "syslogport", "514"},
};

} // namespace

int UpdatePort412Conflict(void)
{
    for (const Port412Reset &row : kPorts) {
        ResetPort412(row.service, row.key, row.port);
    }
    return 0;
}
