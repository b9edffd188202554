// The host name moves from the network settings into a file of its own.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "net_int.h"
#include "step/step_int.h"
#include "vexa/migration.h"
#include "vlibc/file.h"
#include "vlibc/rewrite.h"
#include "vlibc/tool.h"

using namespace migration::internal;

namespace {

// The first line of the host-name file, without its break; empty when the
// file is missing, unreadable or empty.
std::string HostnameFileName()
{
    vlibc::UniqueFile in(fopen(kNetHostnameFile, "re"));
    if (!in) {
        return {};
    }
    char line[256] = "";
    if (!fgets(line, sizeof(line), in.get())) {
        return {};
    }
    std::string name(line);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
        name.pop_back();
    }
    return name;
}

// The host-name file holds the name and a line break, replaced whole so
// that a reader at boot never sees it half-written.
bool WriteHostnameFile(const std::string &name)
{
    vlibc::Rewrite rewrite;
    vlibc::UniqueFile in;
    if (rewrite.OpenOrCreate(kNetHostnameFile, "re", 0644, in, VLIBC_HERE) != 0) {
        return false;
    }
    const std::string text = name + "\n";
    if (fwrite(text.data(), 1, text.size(), rewrite.Out()) != text.size()) {
        rewrite.Abandon();
        return false;
    }
    return rewrite.Commit(VLIBC_HERE) == 0;
}

} // namespace

int UpdateHostnameFile(void)
{
    char name[128] = "";
    if (VLIBCFileGetKeyValue(kNetNetworkFile, "HOSTNAME", name, sizeof(name), 0) <= 0) {
        // A step run before has moved the name: the network settings lack it
        // and the host-name file holds it. There is nothing left to move.
        if (!HostnameFileName().empty()) {
            return 0;
        }
        MIGRATION_LOG("failed to get HOSTNAME from %s" VLIBC_ERR_SUFFIX, kNetNetworkFile, VLIBC_ERR_ARGS);
        return -1;
    }
    // A name that begins with a dash would reach the host-name tool as one of
    // its options; no host name can begin so.
    if (name[0] == '-' || name[0] == '\0') {
        MIGRATION_LOG("failed to get HOSTNAME from %s: not a host name", kNetNetworkFile);
        return -1;
    }
    if (!WriteHostnameFile(name)) {
        MIGRATION_LOG("failed to write /etc/hostname [%m]");
        return -1;
    }
    if (VLIBCFileRemoveKey(kNetNetworkFile, "HOSTNAME") < 0) {
        MIGRATION_LOG("VLIBCFileRemoveKey failed" VLIBC_ERR_SUFFIX, VLIBC_ERR_ARGS);
        return -1;
    }
    vlibc::ToolResult result;
    vlibc::RunTool({"/bin/hostname", name}, {}, &result);
    if (!result.started) {
        MIGRATION_LOG("failed to exec /bin/hostname %s" VLIBC_ERR_SUFFIX, name, VLIBC_ERR_ARGS);
        return -1;
    }
    // The system log names the host in every line: it learns the new name.
    if (access("/sbin/initctl", X_OK) == 0 && access("/usr/sbin/syslog-ng", X_OK) == 0) {
        vlibc::RunTool({"/sbin/initctl", "reload", "syslog-ng"});
    }
    return 0;
}
