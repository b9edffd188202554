// The intermediate certificate of the web server moves from the old server
// folder to the certificate folder of the new release.
#include <cerrno>
#include <string>
#include <vector>

#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/file.h"
#include "vlibc/rewrite.h"
#include "vlibc/tool.h"

int UpdateSslInterCert(void)
{
    constexpr const char *kOldCert = "/usr/vexa/apache/conf/server-ca.crt";
    constexpr const char *kCertDir = "/usr/vexa/etc/ssl/ssl.intercrt";
    if (VLIBCFileIsRegFile(kOldCert) != 1) {
        return 0;
    }
    // The step runs /bin/mkdir, /bin/cp and /bin/rm itself; the log line names the command.
    const std::vector<std::vector<std::string>> commands = {
        {"/bin/mkdir", "-p", kCertDir},
        {"/bin/cp", kOldCert, std::string(kCertDir) + "/server-ca.crt"},
    };
    for (const std::vector<std::string> &command : commands) {
        if (vlibc::RunTool(command) != 0) {
            MIGRATION_LOG("%s failed.(errno:%d/%m)", vlibc::ToolCommandText(command).c_str(), errno);
            return -1;
        }
    }
    // The copy cp wrote, and the folder mkdir made, are on the disk before
    // the original goes: a power cut in between leaves one of the two.
    if (vlibc::SyncFileSystemOf(kCertDir) != 0) {
        MIGRATION_LOG("%s failed.(errno:%d/%m)", (std::string("sync ") + kCertDir).c_str(), errno);
        return -1;
    }
    vlibc::RunTool({"/bin/rm", kOldCert});
    return 0;
}
